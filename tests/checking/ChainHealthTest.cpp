// How a chain's last result ranks for the rotation's FASTEST choice and how the chain list's
// tooltip says it.

#include <gtest/gtest.h>

#include "checking/ChainHealth.h"

namespace orq::checking {
namespace {

ChainHealth result(bool passed, uint32_t ms, std::optional<uint32_t> speed = std::nullopt) {
    ChainHealth h;
    h.passed = passed;
    h.latencyMs = ms;
    h.speedMeasured = speed.has_value();
    h.speedKiBs = speed.value_or(0);
    return h;
}

TEST(ChainHealthTest, MeasuredSpeedRanksAboveWalkTimesAndAFailureRanksNowhere) {
    EXPECT_FALSE(fastestScore(result(false, 10, 5000)));
    const ChainHealth ordered[] = {result(true, 5, 900), result(true, 400, 20), result(true, 5),
                                   result(true, 80)};
    for (size_t i = 0; i + 1 < std::size(ordered); ++i)
        EXPECT_GT(*fastestScore(ordered[i]), *fastestScore(ordered[i + 1])) << i;
}

TEST(ChainHealthTest, TooltipLineSaysWhatWasMeasured) {
    ChainHealth h = result(true, 35, 512);
    h.site = {SiteVerdict::Kind::Blocked, 403};
    const std::string text = healthText(h);
    EXPECT_EQ(text.rfind("LAST CHECK ", 0), 0u) << text;
    EXPECT_NE(text.find(": 35 MS, 512 KIB/S, TEST SITE BLOCKED (HTTP 403)"), std::string::npos)
        << text;
    h = result(true, 35);
    h.speedFailure = "HTTP 404";
    EXPECT_NE(healthText(h).find(": 35 MS, SPEED TEST FAILED (HTTP 404)"), std::string::npos);
    h = result(false, 0);
    h.background = true;
    const std::string failed = healthText(h);
    EXPECT_EQ(failed.rfind("LAST BACKGROUND CHECK ", 0), 0u) << failed;
    EXPECT_EQ(failed.substr(failed.size() - 8), ": FAILED");
}

TEST(ChainHealthTest, BookKeepsTheLastResultOfEachChain) {
    ChainHealthBook book;
    auto a = std::make_shared<Chain>();
    auto b = std::make_shared<Chain>();
    book.record(a, result(true, 10));
    book.record(a, result(false, 0));
    EXPECT_FALSE(book.find(*a)->passed);
    EXPECT_FALSE(book.find(*b));
    // A chain that is gone takes its result with it; the others keep theirs.
    a.reset();
    book.record(b, result(true, 3));
    EXPECT_EQ(book.find(*b)->latencyMs, 3u);
}

}  // namespace
}  // namespace orq::checking
