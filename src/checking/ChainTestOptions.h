#pragma once
// What the chain checker fetches through a chain besides the checker script: the speed test
// (a URL downloaded up to a byte cap and a time cap) and the user's own test site (a URL, and
// a text its page must contain). The proxy checker reads the same settings, so one setting
// serves proxies and chains.

#include <cstdint>
#include <string>

#include "core/Options.h"

namespace orq {
struct Settings;
}

namespace orq::checking {

struct ChainTestOptions {
    std::string speedTestUrl;
    uint32_t speedTestMaxBytes = kDefaultSpeedTestMaxBytes;
    uint32_t speedTestMaxSeconds = kDefaultSpeedTestSeconds;
    std::string testSiteUrl;
    std::string testSiteText;  // empty: any page of the site will do

    bool speedTest() const { return !speedTestUrl.empty(); }
    bool siteTest() const { return !testSiteUrl.empty(); }
};

// The options as the settings hold them now (options.ini, the settings pages, the control API).
ChainTestOptions chainTestOptionsOf(const Settings& settings);

}  // namespace orq::checking
