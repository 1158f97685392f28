// Checks users can trust, against peers on loopback: honest proxies pass, a proxy that serves
// a page of its own, a caching squid and a proxy that changes pages are BAD with their own
// ERROR texts; a script older than the token still checks; the speed test times a slow relay;
// the user's own site tells apart the proxies it lets in, refuses or sends a captcha; the
// exit address of a proxy that leaves from another address is kept.

#include <gtest/gtest.h>
#include <httplib.h>

#include <functional>
#include <memory>
#include <thread>

#include "CheckFixture.h"
#include "CheckPeers.h"
#include "JudgeServer.h"
#include "checking/CheckTargets.h"
#include "checking/ProxyChecker.h"
#include "core/ProxyFactsStore.h"
#include "engine/net/TunnelSocket.h"

namespace orq::test {
namespace {

using checking::CheckTarget;
using checking::ProxyChecker;

class TrustedCheckTest : public CheckFixture {
protected:
    TrustedCheckTest() {
        settings.checkerScriptUrl = script.url();
        settings.checkHistory = 1;
        checker.setFacts(&facts);
    }

    // As a check run does: the targets are asked directly first.
    bool check(Proxy& proxy, const std::string& url = {}) {
        if (!url.empty()) {
            settings.checkerScriptUrl = std::string();
            settings.checkerJudges = url;
        }
        const std::vector<CheckTarget> targets =
            checking::answeringTargets(checking::checkTargets(settings), settings, nullptr);
        EXPECT_EQ(targets.size(), 1u);
        if (targets.empty()) return false;
        engine::TunnelSocket socket(&settings);
        return checker.checkOneProxy(proxy, socket, targets[0]);
    }
    std::string errors() const {
        std::string all;
        for (const LogEvent& e : eventsOfType(kEventError)) all += e.description + "\n";
        return all;
    }
    ProxyFacts factsOf(const Proxy& proxy) const {
        return facts.facts(factsKey(proxy.host, proxy.port)).value_or(ProxyFacts{});
    }

    CheckerScriptServer script;
    ProxyFactsStore facts;
    ProxyChecker checker{settings, countries, &log};
};

TEST_F(TrustedCheckTest, HonestProxiesPassAndLiarsAreBadWithTheirOwnText) {
    Tinyproxy honest;
    // A page that once came from the script, given for every request.
    ScriptedProxy fixedPage([](const std::string&) {
        const std::string page = "ORQCHECKSCRIPT!\nREMOTE_ADDR = 198.51.100.7\n";
        return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(page.size()) + "\r\n\r\n" +
               page;
    });
    ScriptedProxy injecting([](const std::string& answer) {
        return withBody(answer, bodyOf(answer) + "<script src=\"http://ads.example/a.js\">\n");
    });
    struct Case {
        const char* name;
        uint16_t port;
        bool good;
        const char* error;  // the ERROR text, or none
    };
    const Case cases[] = {
        {"tinyproxy", honest.port(), true, nullptr},
        {"page of its own", fixedPage.port(), false, checking::kPageOfItsOwnText},
        {"injected page", injecting.port(), false, checking::kChangedPageText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        auto proxy = proxyAt(c.port);
        EXPECT_EQ(check(*proxy), c.good);
        EXPECT_EQ(proxy->state.load(), c.good ? kProxyGood : kProxyBad);
        if (c.error) {
            EXPECT_NE(errors().find(c.error), std::string::npos) << errors();
            EXPECT_NE(errors().find("127.0.0.1:" + std::to_string(c.port)), std::string::npos);
        } else {
            EXPECT_EQ(errors(), "");
        }
        ASSERT_EQ(factsOf(*proxy).history.size(), 1u);
        EXPECT_EQ(factsOf(*proxy).history[0].good, c.good);
    }
}

// The first check through squid fills its cache; the second gets the first one's page back.
TEST_F(TrustedCheckTest, ACachingSquidIsCaughtByTheStaleToken) {
    CachingSquid squid;
    ASSERT_TRUE(squid.running());
    JudgeServer judge;
    auto proxy = proxyAt(squid.port());
    ASSERT_TRUE(check(*proxy, judge.url("/get")));
    const int requests = judge.requests();
    EXPECT_FALSE(check(*proxy, judge.url("/get")));
    // Only the direct question reached the judge: squid answered from its cache.
    EXPECT_EQ(judge.requests(), requests + 1);
    EXPECT_EQ(proxy->state.load(), kProxyBad);
    EXPECT_NE(errors().find(checking::kCachedPageText), std::string::npos) << errors();
    EXPECT_EQ(factsOf(*proxy).uptimePercent(), 50);
}

// A checker script of before the token (it prints no token line) still checks proxies.
TEST_F(TrustedCheckTest, AScriptOlderThanTheTokenStillChecks) {
    httplib::Server old;
    old.Get(".*", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content("ORQCHECKSCRIPT!\nREMOTE_ADDR = " + request.remote_addr + "\n",
                             "text/plain");
    });
    const int port = old.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { old.listen_after_bind(); });
    while (!old.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Tinyproxy tinyproxy({"DisableViaHeader Yes"});
    auto proxy = proxyAt(tinyproxy.port());
    settings.checkerScriptUrl = "http://127.0.0.1:" + std::to_string(port) + "/check.php";
    const std::vector<CheckTarget> targets =
        checking::answeringTargets(checking::checkTargets(settings), settings, nullptr);
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_FALSE(targets[0].echoesToken);
    engine::TunnelSocket socket(&settings);
    EXPECT_TRUE(checker.checkOneProxy(*proxy, socket, targets[0]));
    EXPECT_EQ(proxy->anonymity, kAnonHigh);
    old.stop();
    serving.join();
}

// A download through a relay that passes 4 KiB every 50 ms (some 80 KiB/s at best) and
// through tinyproxy. The bound is far above the relay's rate: a busy machine only slows it.
TEST_F(TrustedCheckTest, TheSpeedTestTimesTheDownloadThroughEachProxy) {
    OriginServer origin;
    settings.speedTestUrl = "http://127.0.0.1:" + std::to_string(origin.port()) + "/bytes/524288";
    settings.speedTestSeconds = 2;
    ScriptedProxy slow([](const std::string& answer) { return answer; }, 4096, 50);
    Tinyproxy fast;
    for (uint16_t port : {slow.port(), fast.port()}) {
        auto proxy = proxyAt(port);
        ASSERT_TRUE(check(*proxy));
        const ProxyFacts f = factsOf(*proxy);
        EXPECT_GT(f.speedKiBs, 0u);
        ASSERT_EQ(f.history.size(), 1u);
        EXPECT_EQ(f.history[0].speedKiBs, f.speedKiBs);
        if (port == slow.port()) {
            EXPECT_LT(f.speedKiBs, 1024u);
        }
    }
    // The speed goes to an event of its own; the CHECK event of the protocols stays as it was.
    const auto checks = eventsOfType(kEventCheck);
    ASSERT_EQ(checks.size(), 4u);
    EXPECT_NE(checks[0].description.find("anonymity: "), std::string::npos);
    EXPECT_NE(checks[1].description.find("speed: "), std::string::npos) << checks[1].description;
}

// The site refuses 127.0.0.5 and sends 127.0.0.6 a captcha; tinyproxy leaves from the
// address its Bind line names. Each proxy stays GOOD: the judge was reached.
TEST_F(TrustedCheckTest, TheUsersOwnSiteAndTheExitAddress) {
    httplib::Server site;
    site.Get(".*", [](const httplib::Request& request, httplib::Response& response) {
        if (request.remote_addr == "127.0.0.5") {
            response.status = 403;
            response.set_content("go away", "text/plain");
        } else if (request.remote_addr == "127.0.0.6") {
            response.set_content("prove you are human", "text/html");
        } else {
            response.set_content("<h1>Welcome to my shop</h1>", "text/html");
        }
    });
    const int port = site.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { site.listen_after_bind(); });
    while (!site.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    settings.siteTestUrl = "http://127.0.0.1:" + std::to_string(port) + "/";
    settings.siteTestText = "Welcome";
    JudgeServer judge;

    Tinyproxy direct, refused({"Bind 127.0.0.5"}), captcha({"Bind 127.0.0.6"});
    struct Case {
        const Tinyproxy& proxy;
        SiteResult site;
        int status;
        const char* exit;
    };
    const Case cases[] = {{direct, SiteResult::Ok, 0, "127.0.0.1"},
                          {refused, SiteResult::Blocked, 403, "127.0.0.5"},
                          {captcha, SiteResult::Captcha, 0, "127.0.0.6"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exit);
        auto proxy = proxyAt(c.proxy.port());
        ASSERT_TRUE(check(*proxy, judge.url("/get")));
        EXPECT_EQ(proxy->state.load(), kProxyGood);
        const ProxyFacts f = factsOf(*proxy);
        EXPECT_EQ(f.site, c.site);
        EXPECT_EQ(f.siteStatus, c.status);
        EXPECT_EQ(f.exitAddress, c.exit);
        EXPECT_EQ(isGateway(*proxy, f), std::string(c.exit) != "127.0.0.1");
    }
    const auto checks = eventsOfType(kEventCheck);
    ASSERT_EQ(checks.size(), 6u);
    EXPECT_NE(
        checks[3].description.find("site: BLOCKED (HTTP 403)\ngateway, exit address: 127.0.0.5"),
        std::string::npos)
        << checks[3].description;
    site.stop();
    serving.join();
}

}  // namespace
}  // namespace orq::test
