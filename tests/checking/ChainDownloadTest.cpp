// What the chain checker downloads through a chain besides the checker script: the speed test
// (capped by bytes and by time, a slow hop measured as slow) and the user's test site (OK,
// BLOCKED with its status, CAPTCHA, NO ANSWER), with their events beside the check's own and
// the result the chain page and the rotation read.

#include <gtest/gtest.h>

#include "ChainPeers.h"
#include "CheckFixture.h"
#include "CheckPeers.h"
#include "checking/ChainCheckThread.h"
#include "checking/ChainChecker.h"
#include "checking/ChainFetch.h"
#include "core/ProxyStore.h"
#include "core/UiNotifier.h"
#include "engine/EngineContext.h"

namespace orq::test {
namespace {

using checking::ChainTestOptions;
using checking::SiteVerdict;

class ChainDownloadTest : public CheckFixture {
protected:
    ChainDownloadTest() {
        settings.useCheckerScript = 0;
        origin.setPage("/small", "tiny");
    }
    ProxyPtr link(uint16_t port, uint16_t types) {
        Proxy fields;
        fields.host = "127.0.0.1";
        fields.port = port;
        fields.types = types;
        fields.state = kProxyGood;
        return store.addNew(fields);
    }
    std::string originUrl(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(origin.port()) + path;
    }
    ChainTestOptions speedOptions(const std::string& path, uint32_t maxBytes,
                                  uint32_t maxSeconds = 10) const {
        ChainTestOptions o;
        o.speedTestUrl = originUrl(path);
        o.speedTestMaxBytes = maxBytes;
        o.speedTestMaxSeconds = maxSeconds;
        return o;
    }

    OriginServer origin;
    StderrMessageSink sink;
    TempDir dir;
    ProxyStore store{dir.path(), sink};
    NullUiNotifier ui;
    engine::EngineContext context{settings, log, ui, &store};
};

TEST_F(ChainDownloadTest, SpeedIsMeasuredWithinItsCaps) {
    Danted danted;
    Microsocks microsocks;
    Tinyproxy tinyproxy;
    const std::vector<ProxyPtr> socks = {link(danted.port(), kTypeSocks5),
                                         link(microsocks.port(), kTypeSocks5)};
    const std::vector<ProxyPtr> http = {link(microsocks.port(), kTypeSocks5),
                                        link(tinyproxy.port(), kTypeHttp | kTypeHttps)};
    struct Case {
        const char* name;
        std::vector<ProxyPtr> links;
        uint8_t type;
        std::string path;
        uint64_t bytes;  // 0: nothing measured
        std::string failure;
    };
    const Case cases[] = {
        {"SOCKS5 chain, byte cap", socks, kTypeSocks5, "/bytes/3000000", 256 * 1024, ""},
        {"SOCKS5 chain, smaller page", socks, kTypeSocks5, "/small", 4, ""},
        {"HTTP chain", http, kTypeHttp, "/bytes/3000000", 256 * 1024, ""},
        {"HTTPS chain", http, kTypeHttps, "/bytes/100000", 100000, ""},
        {"missing page", socks, kTypeSocks5, "/nothing", 0, "HTTP 404"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const checking::SpeedResult speed = checking::measureChainSpeed(
            settings, c.links, c.type, speedOptions(c.path, 256 * 1024), nullptr);
        EXPECT_EQ(speed.measured, c.bytes != 0) << speed.failure;
        EXPECT_EQ(speed.bytes, c.bytes);
        EXPECT_EQ(speed.failure, c.failure);
        if (speed.measured) {
            EXPECT_GT(speed.kibPerSecond, 0u);
        }
    }
    for (const auto& p : store.snapshot()) EXPECT_EQ(p->inUse.load(), 0) << p->port;
    // No link reachable: nothing to measure.
    const DeadPort dead;
    const checking::SpeedResult none =
        checking::measureChainSpeed(settings, {link(dead.port(), kTypeSocks5)}, kTypeSocks5,
                                    speedOptions("/small", 1024), nullptr);
    EXPECT_FALSE(none.measured);
    EXPECT_EQ(none.failure, "CONNECTION FAILED");
}

// A hop that passes 4 KiB every 100 ms can never be measured faster than that allows,
// however the machine is loaded; the time cap ends a download the byte cap would not.
TEST_F(ChainDownloadTest, SlowHopIsMeasuredSlowAndTheTimeCapEndsTheDownload) {
    Microsocks microsocks;
    SlowRelay slow(microsocks.port(), 4096, std::chrono::milliseconds(100));
    const std::vector<ProxyPtr> links = {link(slow.port(), kTypeSocks5)};
    const checking::SpeedResult capped = checking::measureChainSpeed(
        settings, links, kTypeSocks5, speedOptions("/bytes/65536", 64 * 1024), nullptr);
    ASSERT_TRUE(capped.measured) << capped.failure;
    EXPECT_EQ(capped.bytes, 65536u);
    // 64 KiB in pieces of 4 KiB, 100 ms apart: at least 1.5 s, so at most about 43 KiB/s.
    EXPECT_LE(capped.kibPerSecond, 64u);

    const checking::SpeedResult timed = checking::measureChainSpeed(
        settings, links, kTypeSocks5, speedOptions("/bytes/10000000", 64 << 20, 1), nullptr);
    ASSERT_TRUE(timed.measured) << timed.failure;
    EXPECT_GT(timed.bytes, 0u);
    EXPECT_LT(timed.bytes, 10000000u) << "the time cap ended it";
}

TEST_F(ChainDownloadTest, TestSiteSaysOkBlockedCaptchaOrNoAnswer) {
    TestSite site;
    Danted danted;
    Microsocks plain;
    BoundMicrosocks refused("127.0.0.2");
    const DeadPort deadSite;
    const ProxyPtr entry = link(danted.port(), kTypeSocks5);
    struct Case {
        const char* name;
        uint16_t exitPort;
        std::string url;
        std::string text;
        SiteVerdict expected;
        const char* said;
    };
    const std::string deadUrl = "http://127.0.0.1:" + std::to_string(deadSite.port()) + "/";
    const Case cases[] = {
        {"page with the text",
         plain.port(),
         site.url("/"),
         "WELCOME, USER",
         {SiteVerdict::Kind::Ok, 200},
         "OK"},
        {"no text asked for",
         plain.port(),
         site.url("/challenge"),
         "",
         {SiteVerdict::Kind::Ok, 200},
         "OK"},
        {"the site refuses the exit's address",
         refused.port(),
         site.url("/"),
         "WELCOME, USER",
         {SiteVerdict::Kind::Blocked, 403},
         "BLOCKED (HTTP 403)"},
        {"a page without the text",
         plain.port(),
         site.url("/challenge"),
         "WELCOME, USER",
         {SiteVerdict::Kind::Captcha, 200},
         "CAPTCHA"},
        {"the site does not answer",
         plain.port(),
         deadUrl,
         "",
         {SiteVerdict::Kind::NoAnswer, 0},
         "NO ANSWER"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChainTestOptions o;
        o.testSiteUrl = c.url;
        o.testSiteText = c.text;
        const SiteVerdict v = checking::testSiteThroughChain(
            settings, {entry, link(c.exitPort, kTypeSocks5)}, kTypeSocks5, o, nullptr);
        EXPECT_EQ(v, c.expected);
        EXPECT_EQ(checking::siteVerdictText(v), c.said);
    }
}

// The chain page's check: its own CHECK event as before, then the speed and the test site
// as events of their own, and the result kept for the chain list and the rotation.
TEST_F(ChainDownloadTest, CheckOfAChainAddsSpeedAndSiteToItsResult) {
    TestSite site;
    Microsocks microsocks;
    checking::ChainHealthBook book;
    checking::ChainChecker checker(context, countries, &book);
    ChainTestOptions o = speedOptions("/bytes/200000", 100000);
    o.testSiteUrl = site.url("/");
    o.testSiteText = "WELCOME, USER";
    checker.setOptions([&] { return o; });

    auto chain = std::make_shared<Chain>();
    chain->name = "FAST";
    chain->type = kTypeSocks5;
    chain->linkIds = {link(microsocks.port(), kTypeSocks5)->id};
    checking::ChainCheckReport report;
    chain->state = kChainChecking;
    ASSERT_TRUE(checker.checkChain(*chain, &report));
    ASSERT_TRUE(report.health);
    EXPECT_TRUE(report.health->passed);
    EXPECT_TRUE(report.health->speedMeasured) << report.health->speedFailure;
    EXPECT_EQ(report.health->site, (SiteVerdict{SiteVerdict::Kind::Ok, 200}));
    const auto checks = eventsOfType(kEventCheck);
    ASSERT_EQ(checks.size(), 3u);
    EXPECT_EQ(checks[0].description.find("SPEED"), std::string::npos) << "the check's own event";
    EXPECT_NE(checks[1].description.find("PROXY CHAIN SPEED "), std::string::npos);
    EXPECT_NE(checks[1].description.find(" KIB/S"), std::string::npos);
    EXPECT_NE(checks[2].description.find("TEST SITE OK"), std::string::npos);
    EXPECT_TRUE(eventsOfType(kEventError).empty());

    // The check thread keeps the result for the chain.
    NullUiNotifier quiet;
    chain->state = kChainStopped;
    checking::ChainCheckThread thread(quiet, {chain}, checker);
    thread.start();
    thread.join();
    const auto kept = book.find(*chain);
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->speedMeasured);
    EXPECT_NE(checking::healthText(*kept).find(" KIB/S, TEST SITE OK"), std::string::npos)
        << checking::healthText(*kept);

    // A speed URL that fails does not fail the chain: the check passes and says why.
    o = speedOptions("/nothing", 1024);
    chain->state = kChainChecking;
    events.clear();
    ASSERT_TRUE(checker.checkChain(*chain, &report));
    EXPECT_FALSE(report.health->speedMeasured);
    const auto errors = eventsOfType(kEventError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].description.find("PROXY CHAIN SPEED TEST FAILED: HTTP 404"),
              std::string::npos);
}

}  // namespace
}  // namespace orq::test
