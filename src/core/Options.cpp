#include "core/Options.h"

#include <cstdint>
#include <string_view>

#include "core/DataFile.h"
#include "core/KeyValueFile.h"
#include "core/MessageSink.h"
#include "core/Settings.h"
#include "core/SettingsTable.h"

namespace orq {

namespace {

// The options.ini fields of the settings table. Adding an option: a run-time field in
// Settings and one entry in that table.
template <typename Visitor>
void forEachOption(Visitor&& visit) {
    for (const SettingInfo& setting : settingsTable())
        if (setting.field == 0) visit(setting);
}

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
    forEachOption([&](const SettingInfo& setting) {
        const std::string v = options.get(setting.name, "");
        SettingValue value = settingDefault(setting);
        switch (setting.kind) {
            case SettingKind::Flag:
                if (v == "1" || v == "0") value = int64_t(v == "1");
                break;
            case SettingKind::Number:
                if (uint32_t n = 0; readNumber(v, n) && n >= setting.lower && n <= setting.upper)
                    value = int64_t(n);
                break;
            default:
                value = v;
                break;
        }
        writeSetting(settings, setting, value);
    });
}

bool saveOptions(const Settings& settings, MessageSink& sink) {
    // No data directory yet: nowhere to write.
    if (settings.installDir.empty()) return false;
    int error = 0;
    const bool saved = KeyValueFile::update(
        optionsPath(settings.installDir),
        [&](KeyValueFile& options) {
            forEachOption([&](const SettingInfo& setting) {
                const SettingValue value = readSetting(settings, setting);
                if (!setting.writtenAtDefault && value == settingDefault(setting) &&
                    !options.has(setting.name))
                    return;
                if (const auto* n = std::get_if<int64_t>(&value))
                    options.set(setting.name, std::to_string(*n));
                else
                    options.set(setting.name, std::get<std::string>(value));
            });
        },
        error);
    if (!saved)
        sink.showMessage("ERROR", fileOpenErrorText(error, optionsPath(settings.installDir)));
    return saved;
}

}  // namespace orq
