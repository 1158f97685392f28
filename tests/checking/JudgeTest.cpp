// Public judges: their replies read in every form, and the checker using local judges on
// loopback (as the script URL itself and as listed judges), HTTP proxies with a login, and
// a CHECK that has nothing to check with.

#include <gtest/gtest.h>

#include "CheckFixture.h"
#include "CheckPeers.h"
#include "JudgeServer.h"
#include "checking/CheckTargets.h"
#include "checking/JudgeReply.h"
#include "checking/ProxyCheckThread.h"
#include "checking/ProxyChecker.h"
#include "engine/net/TunnelSocket.h"
#include "proxylist/LoopbackHttpServer.h"

namespace orq::test {
namespace {

using checking::JudgeEcho;
using checking::kCheckerUserAgent;
using checking::ProxyChecker;
using checking::ProxyCheckRun;

const std::string kAgent(kCheckerUserAgent);

TEST(JudgeReply, EveryFormIsReadAndOnlyAnEchoOfOurRequestCounts) {
    const struct {
        const char* name;
        std::string body;
        bool echo;
        const char* via;  // the HTTP_VIA value read, "" for none
        const char* origin;
    } cases[] = {
        {"httpbin /get",
         R"({"args": {}, "headers": {"Host": "judge", "User-Agent": ")" + kAgent +
             R"(", "Via": "1.1 tinyproxy"}, "origin": "203.0.113.7, 10.0.0.1", "url": "x"})",
         true, "1.1 tinyproxy", "203.0.113.7, 10.0.0.1"},
        {"httpbin /headers", R"({"headers": {"User-Agent": ")" + kAgent + R"("}})", true, "", ""},
        {"header lines", "Host: judge\r\nUser-Agent: " + kAgent + "\r\nVia: 1.0 squid\r\n", true,
         "1.0 squid", ""},
        {"server variables",
         "HTTP_USER_AGENT = " + kAgent + "\nHTTP_VIA = 1.1 x\nREMOTE_ADDR = 198.51.100.2\n", true,
         "1.1 x", "198.51.100.2"},
        {"another user agent", R"({"headers": {"User-Agent": "curl/7.88"}})", false, "", ""},
        {"captive portal", "<html><body>Please log in</body></html>", false, "", ""},
        {"broken JSON", R"({"headers": {"User-Agent": )", false, "", ""},
        {"JSON without headers", R"({"origin": "1.2.3.4"})", false, "", ""},
        {"empty", "", false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JudgeEcho echo;
        ASSERT_EQ(checking::readJudgeEcho(c.body, kCheckerUserAgent, echo), c.echo);
        if (!c.echo) continue;
        std::string via;
        for (const auto& [name, value] : echo.variables)
            if (name == "HTTP_VIA") via = value;
        EXPECT_EQ(via, c.via);
        EXPECT_EQ(echo.origin, c.origin);
    }
    EXPECT_EQ(checking::firstOriginAddress("203.0.113.7, 10.0.0.1"), "203.0.113.7");
    EXPECT_EQ(checking::serverVariableName("X-Forwarded-For"), "HTTP_X_FORWARDED_FOR");
}

class JudgeCheckTest : public CheckFixture {
protected:
    bool checkProxy(Proxy& proxy) {
        ProxyChecker checker(settings, countries, &log);
        engine::TunnelSocket socket(&settings);
        const std::vector<checking::CheckTarget> targets = checking::checkTargets(settings);
        if (targets.empty()) return false;
        return checker.checkOneProxy(proxy, socket, targets.front());
    }
    // A check run over the proxies, waited for.
    bool runCheck(const std::vector<ProxyPtr>& proxies) {
        ProxyCheckRun run(settings, checker, page, nullptr);
        if (!run.start(proxies)) {
            refusal = run.refusal();
            return false;
        }
        EXPECT_TRUE(pollUntil([&] { return !run.running(); }));
        run.wait();
        refusal = run.refusal();
        return true;
    }

    JudgeServer judge;
    CheckNotifier page;
    ProxyChecker checker{settings, countries, &log};
    std::string refusal;
};

// A judge URL stands in the script URL itself: the form of its reply tells it apart, and
// the same anonymity rule reads what it echoes.
TEST_F(JudgeCheckTest, JudgeAsScriptUrlInEachForm) {
    Tinyproxy tinyproxy;
    Tinyproxy noVia({"DisableViaHeader Yes"});
    for (const char* path : {"/get", "/headers", "/text", "/azenv"}) {
        SCOPED_TRACE(path);
        settings.checkerScriptUrl = judge.url(path);
        auto anonymous = proxyAt(tinyproxy.port());
        ASSERT_TRUE(checkProxy(*anonymous));
        EXPECT_EQ(anonymous->types, kTypeHttp | kTypeHttps);
        EXPECT_EQ(anonymous->anonymity, kAnonAnonymous);  // tinyproxy's Via header
        auto high = proxyAt(noVia.port());
        ASSERT_TRUE(checkProxy(*high));
        EXPECT_EQ(high->anonymity, kAnonHigh);
    }
    // The user's own address in the echo makes the proxy transparent.
    settings.publicLocalAddresses = std::vector<std::string>{"127.0.0.1"};
    settings.checkerScriptUrl = judge.url("/get");
    auto transparent = proxyAt(noVia.port());
    ASSERT_TRUE(checkProxy(*transparent));
    EXPECT_EQ(transparent->anonymity, kAnonTransparent);
}

// A page that answers 200 without echoing our request (a captive portal) is no judge.
TEST_F(JudgeCheckTest, NonEchoPageGivesNoHttpBit) {
    LoopbackHttpServer portal;
    portal.page("/get", "<html><body>Please log in</body></html>");
    Tinyproxy tinyproxy;
    setSwitches(1, 0, 0, 0, 0, 0);
    settings.checkerScriptUrl = portal.url("/get");
    auto proxy = proxyAt(tinyproxy.port());
    EXPECT_FALSE(checkProxy(*proxy));
    EXPECT_EQ(proxy->types, 0);
    EXPECT_EQ(proxy->state.load(), kProxyBad);
}

// Judges listed beside the script are taken in turn; one that does not answer is left out
// of the run rather than blamed on the proxies.
TEST_F(JudgeCheckTest, ListedJudgesInTurnAndADeadOneSkipped) {
    Tinyproxy tinyproxy;
    JudgeServer second;
    settings.checkerScriptUrl = "http://";
    settings.checkerJudges = "http://127.0.0.1:" + std::to_string(freeLoopbackPort()) + "/get " +
                             judge.url("/get") + "," + second.url("/text");
    std::vector<ProxyPtr> proxies;
    for (int i = 0; i < 4; ++i) proxies.push_back(proxyAt(tinyproxy.port()));
    ASSERT_TRUE(runCheck(proxies));
    EXPECT_EQ(refusal, "");
    for (const auto& p : proxies) {
        EXPECT_EQ(p->state.load(), kProxyGood);
        EXPECT_EQ(p->anonymity, kAnonAnonymous);
    }
    // Asked once directly, then through the proxies: both living judges had their turns.
    EXPECT_GE(judge.requests(), 2);
    EXPECT_GE(second.requests(), 2);
}

// Nothing to check with: CHECK is refused and no proxy loses its types.
TEST_F(JudgeCheckTest, NoScriptOrJudgeRefusesTheCheck) {
    auto proxy = proxyAt(freeLoopbackPort());
    proxy->types = kTypeSocks5;
    proxy->state = kProxyGood;

    settings.checkerScriptUrl = "http://";
    settings.checkerJudges = "";
    EXPECT_FALSE(runCheck({proxy}));
    EXPECT_EQ(refusal, checking::kNoCheckTargetText);

    // Set, but neither answers.
    settings.checkerScriptUrl = "http://127.0.0.1:" + std::to_string(freeLoopbackPort()) + "/";
    settings.checkerJudges = "http://127.0.0.1:" + std::to_string(freeLoopbackPort()) + "/get";
    EXPECT_TRUE(runCheck({proxy}));
    EXPECT_EQ(refusal, checking::kNoTargetAnswersText);
    EXPECT_EQ(proxy->state.load(), kProxyGood);
    EXPECT_EQ(proxy->types, kTypeSocks5);
    EXPECT_EQ(page.count<ui::ProxyCheckReport>(), 0u);
    // The refusal is in the event log for a user without a window.
    EXPECT_FALSE(eventsOfType(kEventError).empty());
}

// An HTTP proxy that takes Basic credentials is checked with the proxy's login.
TEST_F(JudgeCheckTest, HttpProxyWithALogin) {
    Tinyproxy withLogin({"BasicAuth user secret"});
    settings.checkerScriptUrl = judge.url("/get");
    setSwitches(1, 1, 0, 0, 0, 0);
    auto known = proxyAt(withLogin.port(), "user", "secret");
    ASSERT_TRUE(checkProxy(*known));
    EXPECT_EQ(known->types, kTypeHttp | kTypeHttps);
    EXPECT_EQ(known->anonymity, kAnonAnonymous);
    auto wrong = proxyAt(withLogin.port(), "user", "wrong");
    EXPECT_FALSE(checkProxy(*wrong));
    auto unknown = proxyAt(withLogin.port());
    EXPECT_FALSE(checkProxy(*unknown));
    EXPECT_EQ(unknown->state.load(), kProxyBad);
}

}  // namespace
}  // namespace orq::test
