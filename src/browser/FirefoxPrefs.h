#pragma once
// Firefox keeps its preferences in prefs.js as lines of user_pref("name",value);. The agent
// writes its own address into the seven proxy preferences, or empties them again.

#include <cstdint>
#include <string>
#include <string_view>

namespace orq {
class MessageSink;
}

namespace orq::browser {

// The text with the proxy preferences pointed at host:port, or removed when host is empty.
// Only the first entry of each preference changes; a removed entry leaves its line empty and
// a missing one is appended on a line of its own.
std::string rewriteFirefoxPrefs(std::string_view text, std::string_view host, uint32_t port);

// Rewrites the file in place (atomically). A file that cannot be read or written shows
// "FILE OPEN ERROR %d" under "ERROR" and is left as it was; returns false then.
bool rewriteFirefoxFile(const std::string& path, std::string_view host, uint32_t port,
                        MessageSink& messages);

}  // namespace orq::browser
