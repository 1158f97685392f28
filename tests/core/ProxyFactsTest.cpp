// What the checks found out about each proxy and its side file proxies.facts: the kept
// results, uptime and bad results in a row, the text forms, and a file that is damaged,
// foreign or written safely.

#include <gtest/gtest.h>

#include <filesystem>

#include "StoreFixtures.h"
#include "core/ProxyFacts.h"
#include "core/ProxyFactsStore.h"
#include "core/Records.h"

namespace orq::test {
namespace {

CheckResult result(int64_t when, bool good, uint32_t ms = 0, uint32_t kibs = 0) {
    return CheckResult{when, good, ms, kibs};
}

TEST(ProxyFacts, HistoryKeepsTheLastThirtyAndCountsUptimeAndBadInARow) {
    struct Case {
        const char* name;
        std::vector<bool> results;  // oldest first
        int uptime;
        size_t badInARow;
    };
    const Case cases[] = {
        {"none", {}, -1, 0},
        {"all good", {true, true, true}, 100, 0},
        {"ends bad", {true, false, false}, 33, 2},
        {"bad then good", {false, false, true}, 33, 0},
        {"two of three", {true, false, true}, 67, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProxyFacts f;
        for (size_t i = 0; i < c.results.size(); ++i) f.add(result(int64_t(i), c.results[i]));
        EXPECT_EQ(f.uptimePercent(), c.uptime);
        EXPECT_EQ(f.badInARow(), c.badInARow);
    }
    ProxyFacts f;
    for (int i = 0; i < 45; ++i) f.add(result(i, i >= 40));
    ASSERT_EQ(f.history.size(), kHistoryLength);
    EXPECT_EQ(f.history.front().when, 15);
    EXPECT_EQ(f.history.back().when, 44);
    EXPECT_EQ(f.uptimePercent(), 17);  // 5 of 30
    EXPECT_EQ(uptimeText(f), "17%");
}

TEST(ProxyFacts, HistorySparklineRanksAnswerTimesAndMarksBadChecks) {
    auto good = [](uint32_t ms) { return CheckResult{0, true, ms, 0}; };
    const CheckResult bad{0, false, 0, 0};
    struct Case {
        std::vector<CheckResult> history;
        std::string line;
    } cases[] = {
        {{}, ""},
        {{bad, bad}, "xx"},
        {{good(300)}, "\u2581"},
        {{good(100), good(100)}, "\u2581\u2581"},
        {{good(100), bad, good(800), good(450)}, "\u2581x\u2588\u2584"},
    };
    for (const Case& c : cases) EXPECT_EQ(historySparkline(c.history), c.line);
}

TEST(ProxyFacts, TextsOfTheSiteTheGatewayAndTheTooltip) {
    EXPECT_EQ(siteResultText(SiteResult::Unknown, 0), "");
    EXPECT_EQ(siteResultText(SiteResult::Ok, 0), "OK");
    EXPECT_EQ(siteResultText(SiteResult::Blocked, 403), "BLOCKED (HTTP 403)");
    EXPECT_EQ(siteResultText(SiteResult::NoAnswer, 0), "NO ANSWER");
    EXPECT_EQ(siteResultText(SiteResult::Captcha, 0), "CAPTCHA");

    Proxy proxy;
    proxy.host = "192.0.2.1";
    proxy.port = 3128;
    ProxyFacts f;
    EXPECT_EQ(factsTooltip(proxy, f), "");
    EXPECT_EQ(checkFactsText(proxy, f), "");
    f.exitAddress = "192.0.2.1";
    EXPECT_FALSE(isGateway(proxy, f));
    // The same exit as the proxy's own address is no news for the log.
    EXPECT_EQ(checkFactsText(proxy, f), "");

    f.exitAddress = "198.51.100.9";
    f.exitCountry = "NL";
    f.reportedCountry = "DE";
    f.speedKiBs = 512;
    f.site = SiteResult::Blocked;
    f.siteStatus = 403;
    f.add(result(1700000000, true, 120, 512));
    f.add(result(1700000600, false));
    EXPECT_TRUE(isGateway(proxy, f));
    EXPECT_EQ(
        checkFactsText(proxy, f),
        "speed: 512 KB/S\nsite: BLOCKED (HTTP 403)\ngateway, exit address: 198.51.100.9 (NL)\n"
        "country: DE by the checker script, NL by the local database");
    const std::string tip = factsTooltip(proxy, f);
    for (const char* line :
         {"SPEED: 512 KB/S", "SITE: BLOCKED (HTTP 403)", "GATEWAY, EXIT ADDRESS: 198.51.100.9 (NL)",
          "COUNTRY: SCRIPT SAYS DE, LOCAL DATABASE SAYS NL", "UPTIME: 50% OF THE LAST 2 CHECKS",
          "  GOOD, 120 MS, 512 KB/S", "  BAD"})
        EXPECT_NE(tip.find(line), std::string::npos) << line << "\n" << tip;
    // Newest first.
    EXPECT_LT(tip.find("  BAD"), tip.find("  GOOD"));
}

class ProxyFactsStoreTest : public ::testing::Test {
protected:
    TempDataDir dir;
    RecordingSink sink;
};

TEST_F(ProxyFactsStoreTest, SavedFactsLoadAgainAndLeftProxiesGo) {
    ProxyFactsStore store(dir.str());
    ProxyFacts a;
    a.exitAddress = "198.51.100.9";
    a.exitCountry = "NL";
    a.reportedCountry = "DE";
    a.speedKiBs = 77;
    a.site = SiteResult::Captcha;
    a.add(result(1700000000, true, 120, 77));
    a.add(result(1700000600, false));
    store.update("192.0.2.1:3128", [&](ProxyFacts& f) { f = a; });
    store.update("192.0.2.2:80", [](ProxyFacts& f) { f.add(result(5, true, 1, 0)); });
    ASSERT_TRUE(store.save(sink));
    // Private to the user, as every data file.
    EXPECT_EQ(std::filesystem::status(store.filePath()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    ProxyFactsStore again(dir.str());
    ASSERT_TRUE(again.load(sink));
    EXPECT_EQ(again.facts("192.0.2.1:3128"), a);
    EXPECT_EQ(again.size(), 2u);
    EXPECT_TRUE(sink.messages.empty());

    again.retainOnly({"192.0.2.2:80"});
    ASSERT_TRUE(again.save(sink));
    ProxyFactsStore third(dir.str());
    third.load(sink);
    EXPECT_FALSE(third.facts("192.0.2.1:3128").has_value());
    EXPECT_TRUE(third.facts("192.0.2.2:80").has_value());
}

TEST_F(ProxyFactsStoreTest, ADamagedFileIsReportedAndWhatCanBeReadIsKept) {
    const std::string good = "192.0.2.1:80\t\t\t\t10\t1\t0\t5:1:100:10\n";
    struct Case {
        const char* name;
        std::string text;
        size_t kept;
        const char* title;  // of the message; none for a whole file
    };
    const Case cases[] = {
        {"whole", "ORVANDELQUISTRAM PROXY FACTS 1\n" + good, 1, nullptr},
        {"a bad line", "ORVANDELQUISTRAM PROXY FACTS 1\n" + good + "x\ty\n", 1, "WARNING"},
        {"a bad result", "ORVANDELQUISTRAM PROXY FACTS 1\n192.0.2.2:80\t\t\t\t0\t0\t0\t5:2:1:1\n",
         0, "WARNING"},
        {"cut short", "ORVANDELQUISTRAM PROXY FACTS 1\n" + good + "192.0.2.3:80\t\t", 1, "WARNING"},
        {"another file", "ORVANDELQUISTRAM 1.DAT1\n" + good, 0, "ERROR"},
        {"empty", "", 0, "ERROR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : std::filesystem::directory_iterator(dir.path))
            std::filesystem::remove(entry.path());
        sink.messages.clear();
        dir.write(ProxyFactsStore::kFileName, c.text);
        ProxyFactsStore store(dir.str());
        EXPECT_EQ(store.load(sink), c.title == nullptr);
        EXPECT_EQ(store.size(), c.kept);
        if (!c.title) {
            EXPECT_TRUE(sink.messages.empty());
            continue;
        }
        ASSERT_EQ(sink.messages.size(), 1u);
        EXPECT_EQ(sink.messages[0].first, c.title);
        // What the user had is kept aside, never lost to the next save.
        EXPECT_EQ(dir.read(std::string(ProxyFactsStore::kFileName) + ".bad"), c.text);
    }
}

}  // namespace
}  // namespace orq::test
