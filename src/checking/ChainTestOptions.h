#pragma once
// What the chain checker fetches through a chain besides the checker script, read from
// options.ini: the speed test (a URL downloaded up to a byte cap and a time cap) and the
// user's own test site (a URL, and a text its page must contain). The proxy checker reads
// the same keys, so one setting serves proxies and chains.

#include <cstdint>
#include <string>

namespace orq::checking {

// The keys in options.ini.
inline constexpr char kOptionSpeedTestUrl[] = "speed_test_url";  // empty: no speed test
inline constexpr char kOptionSpeedTestMaxBytes[] = "speed_test_max_bytes";
inline constexpr char kOptionSpeedTestMaxSeconds[] = "speed_test_max_seconds";
inline constexpr char kOptionTestSiteUrl[] = "test_site_url";  // empty: no test site
inline constexpr char kOptionTestSiteText[] = "test_site_text";

inline constexpr uint32_t kDefaultSpeedTestMaxBytes = 1u << 20;  // 1 MiB
inline constexpr uint32_t kDefaultSpeedTestMaxSeconds = 10;

struct ChainTestOptions {
    std::string speedTestUrl;
    uint32_t speedTestMaxBytes = kDefaultSpeedTestMaxBytes;      // 1 KiB to 1 GiB
    uint32_t speedTestMaxSeconds = kDefaultSpeedTestMaxSeconds;  // 1 to 300
    std::string testSiteUrl;
    std::string testSiteText;  // empty: any page of the site will do

    bool speedTest() const { return !speedTestUrl.empty(); }
    bool siteTest() const { return !testSiteUrl.empty(); }
};

// The options of "<dataDir>/options.ini"; a missing file, or a value missing, damaged or out
// of range, gives the default.
ChainTestOptions readChainTestOptions(const std::string& dataDir);

}  // namespace orq::checking
