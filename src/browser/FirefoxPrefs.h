#pragma once
// Firefox keeps its preferences in prefs.js as lines of user_pref("name",value);. The agent
// writes its own address into the seven proxy preferences, and puts back what they held
// before, or empties them when it does not know.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace orq {
class MessageSink;
}

namespace orq::browser {

// The seven proxy entries of a prefs.js text as they stand (the first of each name, as
// written: `user_pref("network.proxy.type", 4);`), by preference name; a name without an
// entry is missing.
using FirefoxProxyEntries = std::map<std::string, std::string>;
FirefoxProxyEntries firefoxProxyEntries(std::string_view text);

// True when the text's entries send Firefox to host:port (type 1, the HTTP proxy host:port).
bool firefoxPointsAt(std::string_view text, std::string_view host, uint32_t port);

// The text with the proxy preferences pointed at host:port, or, when host is empty, put back
// as `previous` holds them (an entry missing there is removed), or removed when there is no
// `previous`. Only the first entry of each preference changes; a removed entry leaves its
// line empty and a missing one is appended on a line of its own.
std::string rewriteFirefoxPrefs(std::string_view text, std::string_view host, uint32_t port,
                                const FirefoxProxyEntries* previous = nullptr);

// Rewrites the file in place (atomically). A file that cannot be read or written shows
// "FILE OPEN ERROR %d" under "ERROR" and is left as it was; returns false then.
//
// With a state file (firefox-proxy.state in the data directory), a SET keeps there the entries
// it replaces, before the file changes and unless the file points at the agent already, and
// a REMOVE puts them back and forgets them; without one, or for a file it keeps nothing for,
// REMOVE removes the entries.
bool rewriteFirefoxFile(const std::string& path, std::string_view host, uint32_t port,
                        MessageSink& messages, const std::string& stateFile = {});

inline constexpr char kFirefoxStateFileName[] = "firefox-proxy.state";

}  // namespace orq::browser
