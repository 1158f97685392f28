// The speed test and the test site as options.ini gives them to the chain checker: values
// read, and anything missing, damaged or out of range taken as its default.

#include <gtest/gtest.h>

#include <fstream>

#include "checking/ChainTestOptions.h"
#include "core/Options.h"
#include "core/Settings.h"
#include "e2e/E2eHarness.h"

namespace orq::test {
namespace {

using checking::ChainTestOptions;
using checking::chainTestOptionsOf;

ChainTestOptions optionsIn(const std::string& dir) {
    Settings settings;
    settings.installDir = dir;
    loadOptions(settings);
    return chainTestOptionsOf(settings);
}

TEST(ChainTestOptionsTest, ValuesAreReadAndDamagedOnesGiveTheDefaults) {
    TempDir dir;
    EXPECT_FALSE(optionsIn(dir.path()).speedTest()) << "no file";
    EXPECT_FALSE(optionsIn(dir.path()).siteTest()) << "no file";
    struct Case {
        const char* lines;
        uint32_t bytes, seconds;
    };
    const Case cases[] = {
        {"speed_test_max_bytes=65536\nspeed_test_max_seconds=3\n", 65536, 3},
        {"speed_test_max_bytes=12 KiB\nspeed_test_max_seconds=-1\n", 1u << 20, 10},
        {"speed_test_max_bytes=10\nspeed_test_max_seconds=301\n", 1u << 20, 10},
        {"speed_test_max_bytes=99999999999\nspeed_test_max_seconds=\n", 1u << 20, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        std::ofstream(optionsPath(dir.path()))
            << "speed_test_url=http://speed.example/1m\ntest_site_url=https://shop.example/\n"
               "test_site_text=Add to cart\n"
            << c.lines;
        const ChainTestOptions o = optionsIn(dir.path());
        EXPECT_EQ(o.speedTestUrl, "http://speed.example/1m");
        EXPECT_EQ(o.testSiteUrl, "https://shop.example/");
        EXPECT_EQ(o.testSiteText, "Add to cart");
        EXPECT_EQ(o.speedTestMaxBytes, c.bytes);
        EXPECT_EQ(o.speedTestMaxSeconds, c.seconds);
    }
}

}  // namespace
}  // namespace orq::test
