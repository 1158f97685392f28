#pragma once
// Every setting declared once: its name, its field of settings.dat (or options.ini), its kind,
// its default, its range and the corrections made to it. Loading and saving settings.dat and
// options.ini walk this table, the settings pages take their ranges from it, the control API
// reaches the settings by the names it gives, and the tests read it.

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
    Secret,      // a text that is never shown: reads give whether one is set (sealed in the file)
    SecretList,  // ";"-terminated items, each a secret (sealed one by one in the file)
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

// What reading settings.dat does to a stored number no page could have stored.
enum class LoadCorrection : uint8_t {
    None,
    RaiseToLower,         // below lower: lower
    AboveUpperToDefault,  // above upper: the default
};

using SettingField =
    std::variant<SettingU8 Settings::*, SettingU16 Settings::*, SettingU32 Settings::*,
                 SettingI32 Settings::*, GuardedText Settings::*>;

// A default: a number, or a text for Text and Secret kinds.
using SettingDefault = std::variant<int64_t, std::string_view>;

struct SettingInfo {
    std::string_view name;  // snake_case, as the control API and options.ini spell it
    int field;              // field number of settings.dat (its place in the file, from 1);
                            // 0 for an options.ini field
    SettingField member;
    SettingKind kind;
    SettingDefault defaultValue;
    int64_t lower = 0;  // Number: the range the pages bring a value into
    int64_t upper = 0;
    SettingEffect effect = SettingEffect::None;
    LoadCorrection onLoad = LoadCorrection::None;
    // Reachable by name through the control API. The window's own state, reserved fields and
    // the lists the pages edit as a whole are not.
    bool byName = true;
    // options.ini: the line is written even while the value is its default and the file lacks it.
    bool writtenAtDefault = false;
};

// Every setting: the fields of settings.dat in file order, then those of options.ini.
std::span<const SettingInfo> settingsTable();
// The entry of this name among those reachable by name, or null.
const SettingInfo* findSetting(std::string_view name);
// The entry of this name among all of them (the pages' number edits, tests), or null.
const SettingInfo* lookUpSetting(std::string_view name);
// The entry of a settings.dat field number, or null.
const SettingInfo* findSettingField(int field);

// A number brought into the setting's range, as the page's number edit does when it loses the
// focus (below lower: lower; above upper: upper). Flags become 0 or 1.
int64_t correctSetting(const SettingInfo& setting, int64_t value);
// correctSetting for a name the table must hold (the pages' number edits).
int64_t correctSetting(std::string_view name, int64_t value);
// A number as reading settings.dat corrects it (the entry's onLoad).
int64_t correctLoadedSetting(const SettingInfo& setting, int64_t value);

using SettingValue = std::variant<int64_t, std::string>;
// The present value (a Secret reads as its text; callers decide what to show).
SettingValue readSetting(const Settings& settings, const SettingInfo& setting);
// Stores a value: numbers corrected, texts as given. False when the value's type does not
// fit the kind (a text for a number, a number for a text).
bool writeSetting(Settings& settings, const SettingInfo& setting, const SettingValue& value);
// The entry's default as a first start gets it.
SettingValue settingDefault(const SettingInfo& setting);
// The default of a settings.dat field; nullopt for a field number that is not stored.
std::optional<SettingValue> settingDefault(int field);

}  // namespace orq
