#include "core/Options.h"

#include <cstdint>
#include <string_view>

#include "core/DataFile.h"
#include "core/KeyValueFile.h"
#include "core/MessageSink.h"
#include "core/Settings.h"

namespace orq {

namespace {

// A yes/no option stored as 0 or 1. Adding an option: a run-time field in Settings and one
// line in this table.
struct FlagOption {
    std::string_view key;
    std::atomic<uint8_t> Settings::*field;
    uint8_t defaultValue;
};

constexpr FlagOption kFlagOptions[] = {
    {"resolve_names_through_chain", &Settings::resolveNamesThroughChain, 0},
    {"resolve_names_for_rules", &Settings::resolveNamesForRules, 0},
};

// A number with its range; out of range or not a number gives the default.
struct NumberOption {
    std::string_view key;
    std::atomic<uint32_t> Settings::*field;
    uint32_t defaultValue, min, max;
};

constexpr NumberOption kNumberOptions[] = {
    {"checks_at_once", &Settings::checksAtOnce, kDefaultChecksAtOnce, 1, kMaxChecksAtOnce},
    {"chain_check_minutes", &Settings::chainCheckMinutes, 0, 0, kMaxChainCheckMinutes},
    // A yes/no kept as a number: written only once it is on, or named already.
    {"fastest_chain_selection", &Settings::fastestChainSelection, 0, 0, 1},
    // The same keys as the chain checker's (checking/ChainTestOptions.h).
    {"speed_test_max_bytes", &Settings::speedTestMaxBytes, kDefaultSpeedTestMaxBytes,
     kMinSpeedTestMaxBytes, kMaxSpeedTestMaxBytes},
    {"speed_test_max_seconds", &Settings::speedTestSeconds, kDefaultSpeedTestSeconds, 1,
     kMaxSpeedTestSeconds},
    // 0 or 1; a number so that a file without it stays without it.
    {"check_history", &Settings::checkHistory, 0, 0, 1},
    {"delete_bad_in_a_row", &Settings::deleteBadInARow, 0, 0, kMaxBadInARow},
};

// A one-line text.
struct TextOption {
    std::string_view key;
    GuardedText Settings::*field;
};

constexpr TextOption kTextOptions[] = {
    {"checker_judges", &Settings::checkerJudges}, {"ca_file", &Settings::caFile},
    {"speed_test_url", &Settings::speedTestUrl},  {"site_test_url", &Settings::siteTestUrl},
    {"site_test_text", &Settings::siteTestText},
};

bool readNumber(const std::string& text, uint32_t& out) {
    if (text.empty() || text.size() > 10) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + uint64_t(c - '0');
    }
    if (v > UINT32_MAX) return false;
    out = uint32_t(v);
    return true;
}

}  // namespace

std::string optionsPath(const std::string& dataDir) {
    return dataDir + "/" + kOptionsFileName;
}

void loadOptions(Settings& settings) {
    const KeyValueFile options = settings.installDir.empty()
                                     ? KeyValueFile{}
                                     : KeyValueFile::load(optionsPath(settings.installDir));
    for (const auto& o : kFlagOptions) {
        const std::string v = options.get(o.key, "");
        (settings.*o.field) = v == "1" ? 1 : v == "0" ? 0 : o.defaultValue;
    }
    for (const auto& o : kNumberOptions) {
        uint32_t v = 0;
        const bool ok = readNumber(options.get(o.key, ""), v) && v >= o.min && v <= o.max;
        (settings.*o.field) = ok ? v : o.defaultValue;
    }
    for (const auto& o : kTextOptions) (settings.*o.field) = options.get(o.key, "");
}

bool saveOptions(const Settings& settings, MessageSink& sink) {
    // No data directory yet: nowhere to write.
    if (settings.installDir.empty()) return false;
    int error = 0;
    const bool saved = KeyValueFile::update(
        optionsPath(settings.installDir),
        [&](KeyValueFile& options) {
            for (const auto& o : kFlagOptions)
                options.set(o.key, (settings.*o.field).load() ? "1" : "0");
            // An option at its default is written only when the file names it already.
            for (const auto& o : kNumberOptions) {
                const uint32_t v = (settings.*o.field).load();
                if (v != o.defaultValue || options.has(o.key))
                    options.set(o.key, std::to_string(v));
            }
            for (const auto& o : kTextOptions) {
                const std::string v = (settings.*o.field).get();
                if (!v.empty() || options.has(o.key)) options.set(o.key, v);
            }
        },
        error);
    if (!saved)
        sink.showMessage("ERROR", fileOpenErrorText(error, optionsPath(settings.installDir)));
    return saved;
}

}  // namespace orq
