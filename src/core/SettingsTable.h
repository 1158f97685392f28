#pragma once
// The settings a user can change by name (the control API, tests and the pages' number edits),
// each declared once: its name, its field of settings.dat, its kind, its range and what the
// settings pages do to a value out of range. The defaults stay beside the file layout in
// Settings.cpp (settingDefault reads them from there), so each fact has one home.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "core/Settings.h"

namespace orq {

enum class SettingKind : uint8_t {
    Flag,    // 0 or 1
    Number,  // an integer within [lower, upper]
    Text,
    Secret,  // a text that is never shown: reads give whether one is set
};

// What follows a change of the setting, besides storing it (the agent carries it out).
enum class SettingEffect : uint8_t {
    None,
    ListenPort,      // the main listener moves to the new port
    Autostart,       // the autostart entry is written or removed
    UserAgent,       // the effective User-Agent is composed again
    CheckerUrl,      // the checker host and port are derived from the script URL
    TunnelAddress,   // the local address lists are refreshed
    LogLimit,        // the event log is trimmed to the new limit
    UpdateSchedule,  // the update interval starts again
    CheckSchedule,   // the check interval starts again
    Option,          // a field of options.ini: written there, not in settings.dat
};

using SettingField =
    std::variant<SettingU8 Settings::*, SettingU16 Settings::*, SettingU32 Settings::*,
                 SettingI32 Settings::*, GuardedText Settings::*>;

struct SettingInfo {
    std::string_view name;  // snake_case, as the control API and options.ini spell it
    int field;              // field number of settings.dat; 0 for an options.ini field
    SettingField member;
    SettingKind kind;
    int64_t lower = 0;  // Number: the range the pages bring a value into
    int64_t upper = 0;
    SettingEffect effect = SettingEffect::None;
};

// Every setting that has a name, in settings.dat order.
std::span<const SettingInfo> settingsTable();
// The entry of this name, or null.
const SettingInfo* findSetting(std::string_view name);
// The entry of a settings.dat field number, or null.
const SettingInfo* findSettingField(int field);

// A number brought into the setting's range, as the page's number edit does when it loses the
// focus (below lower: lower; above upper: upper). Flags become 0 or 1.
int64_t correctSetting(const SettingInfo& setting, int64_t value);
// correctSetting for a name the table must hold (the pages' number edits).
int64_t correctSetting(std::string_view name, int64_t value);

using SettingValue = std::variant<int64_t, std::string>;
// The present value (a Secret reads as its text; callers decide what to show).
SettingValue readSetting(const Settings& settings, const SettingInfo& setting);
// Stores a value: numbers corrected, texts as given. False when the value's type does not
// fit the kind (a text for a number, a number for a text).
bool writeSetting(Settings& settings, const SettingInfo& setting, const SettingValue& value);
// The default of a settings.dat field, as a first start gets it; nullopt for a field number
// that is not stored.
std::optional<SettingValue> settingDefault(int field);

}  // namespace orq
