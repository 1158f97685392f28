#pragma once
// options.ini in the data directory: the user's options that settings.dat has no room for, as
// plain "key=value" lines (core/KeyValueFile.h), other programs' lines kept. A missing or
// damaged file means the defaults, never an error.

#include <cstdint>
#include <string>

namespace orq {

class Settings;
class MessageSink;

inline constexpr char kOptionsFileName[] = "options.ini";
// "<dataDir>/options.ini".
std::string optionsPath(const std::string& dataDir);

// "RESTORE SYSTEM PROXY ON EXIT", on unless the user turned it off.
inline constexpr char kOptionRestoreSystemProxy[] = "restore_system_proxy_on_exit";
// How SET PROXY SETTINGS points the desktop at the agent: "manual" (the default) or "pac"
// ("AUTOMATIC (PAC)", the auto-config file the agent serves).
inline constexpr char kOptionSystemProxyMode[] = "system_proxy_mode";

// Proxy checks running at once: the default and the most.
inline constexpr uint32_t kDefaultChecksAtOnce = 64;
inline constexpr uint32_t kMaxChecksAtOnce = 256;
// Running chains are checked every N minutes (0: never), at most once a day.
inline constexpr uint32_t kMaxChainCheckMinutes = 1440;
// The speed test after a proxy or a chain passed: bytes and seconds at most, by default and
// at most (the keys the chain checker reads too).
inline constexpr uint32_t kDefaultSpeedTestMaxBytes = 1u << 20;
inline constexpr uint32_t kMinSpeedTestMaxBytes = 1024;
inline constexpr uint32_t kMaxSpeedTestMaxBytes = 1u << 30;
inline constexpr uint32_t kDefaultSpeedTestSeconds = 10;
inline constexpr uint32_t kMaxSpeedTestSeconds = 300;
// "DELETE PROXIES BAD IN N CHECKS IN A ROW": N at most (the history's length).
inline constexpr uint32_t kMaxBadInARow = 30;

// The options of options.ini that live in the settings object as run-time fields: read at
// start-up, written when a settings page applies them.
// Sets every such field from the file; a missing, damaged or out-of-range value gives the
// field its default.
void loadOptions(Settings& settings);
// Writes every such field into the file, keeping whatever else it holds. On failure
// "FILE OPEN ERROR %d" through the sink and false.
bool saveOptions(const Settings& settings, MessageSink& sink);

}  // namespace orq
