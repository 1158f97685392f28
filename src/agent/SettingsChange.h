#pragma once
// A change of settings by name (the control API), with the rules the settings pages apply
// when their APPLY is pressed: each value corrected into its range, the listen port refused
// when a chain has it, and what follows a change (the listener moved, the autostart entry
// written, the User-Agent composed, the checker host derived, the log trimmed, the schedule
// restarted, options.ini written).

#include <string>
#include <utility>
#include <vector>

#include "core/SettingsTable.h"

namespace orq {
class MessageSink;
class Settings;
}  // namespace orq

namespace orq::agent {

class AgentCore;

// The host and port of a checker script URL ("http://host:port/path", the scheme's port when
// it names none); false when it is no URL.
bool splitCheckerUrl(const std::string& url, std::string& host, uint32_t& port);
// Host and port stored when the script URL cannot be split.
inline constexpr const char* kPlaceholderCheckerHost = "localhost";
inline constexpr uint32_t kPlaceholderCheckerPort = 80;
// The checker host and port derived from the stored script URL (the placeholder when it is
// no URL), as APPLY of the checker page and a change by name both store them.
void deriveCheckerAddress(Settings& settings);

// Why a change is refused, in the pages' words.
inline constexpr const char* kPortUsedByChain = "THIS PORT IS ALREADY USE BY SOME PROXY CHAIN.";
inline constexpr const char* kInvalidTunnelAddress =
    "PLEASE ENTER A COMPLETE PROXY TUNNEL IP ADDRESS.";

struct SettingsChange {
    std::vector<std::pair<const SettingInfo*, SettingValue>> values;
};

// Empty when every value fits its setting (and may be applied), else the reason, in the
// pages' words where a page has them.
std::string checkSettingsChange(AgentCore& core, const SettingsChange& change);
// Stores the values (corrected) and carries out what follows; messages: where a failed
// options.ini write is told.
void applySettingsChange(AgentCore& core, const SettingsChange& change, MessageSink& messages);

}  // namespace orq::agent
