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
        },
        error);
    if (!saved)
        sink.showMessage("ERROR", fileOpenErrorText(error, optionsPath(settings.installDir)));
    return saved;
}

}  // namespace orq
