#include "checking/ChainTestOptions.h"

#include <charconv>

#include "core/KeyValueFile.h"
#include "core/Options.h"

namespace orq::checking {

namespace {

uint32_t numberOr(const KeyValueFile& file, std::string_view key, uint32_t fallback, uint32_t min,
                  uint32_t max) {
    const std::string text = file.get(key, "");
    uint32_t v = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (error != std::errc() || end != text.data() + text.size() || v < min || v > max)
        return fallback;
    return v;
}

}  // namespace

ChainTestOptions readChainTestOptions(const std::string& dataDir) {
    ChainTestOptions o;
    if (dataDir.empty()) return o;
    const KeyValueFile file = KeyValueFile::load(optionsPath(dataDir));
    o.speedTestUrl = file.get(kOptionSpeedTestUrl, "");
    o.speedTestMaxBytes =
        numberOr(file, kOptionSpeedTestMaxBytes, kDefaultSpeedTestMaxBytes, 1024, 1u << 30);
    o.speedTestMaxSeconds =
        numberOr(file, kOptionSpeedTestMaxSeconds, kDefaultSpeedTestMaxSeconds, 1, 300);
    o.testSiteUrl = file.get(kOptionTestSiteUrl, "");
    o.testSiteText = file.get(kOptionTestSiteText, "");
    return o;
}

}  // namespace orq::checking
