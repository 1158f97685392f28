#include "browser/FirefoxPrefs.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "browser/PrefsFile.h"
#include "core/KeyValueFile.h"

namespace orq::browser {

namespace {

struct Pref {
    const char* prefix;  // includes the closing quote, so "http" never matches "http_port"
    const char* name;
    bool isPort;
};

constexpr std::array<Pref, 7> kPrefs{{
    {"user_pref(\"network.proxy.type\"", "network.proxy.type", false},
    {"user_pref(\"network.proxy.http\"", "network.proxy.http", false},
    {"user_pref(\"network.proxy.http_port\"", "network.proxy.http_port", true},
    {"user_pref(\"network.proxy.socks\"", "network.proxy.socks", false},
    {"user_pref(\"network.proxy.socks_port\"", "network.proxy.socks_port", true},
    {"user_pref(\"network.proxy.ssl\"", "network.proxy.ssl", false},
    {"user_pref(\"network.proxy.ssl_port\"", "network.proxy.ssl_port", true},
}};

std::string lineFor(const Pref& pref, std::string_view host, uint32_t port) {
    if (host.empty()) return {};
    std::string line = "user_pref(\"";
    line += pref.name;
    line += "\",";
    if (std::string_view(pref.name) == "network.proxy.type")
        line += "1";
    else if (pref.isPort)
        line += std::to_string(port);
    else
        line.append("\"").append(host).append("\"");
    line += ");";
    return line;
}

// Where the first entry of the preference starts and ends in the text. The entry ends at its
// ";". One that lacks it ends with its line or where the next entry begins, so a damaged entry
// never swallows the preferences written after it.
std::optional<std::pair<size_t, size_t>> entrySpan(std::string_view text, const Pref& pref) {
    const size_t p = text.find(pref.prefix);
    if (p == std::string_view::npos) return std::nullopt;
    size_t limit = std::min(text.find('\n', p), text.find("user_pref(", p + 1));
    if (limit == std::string_view::npos) limit = text.size();
    const size_t semicolon = text.find(';', p);
    return std::pair{p, semicolon < limit ? semicolon + 1 : limit};
}

// The entry without the blanks Firefox puts after its commas, to compare with our own lines.
std::string withoutBlanks(std::string_view entry) {
    std::string out;
    for (char c : entry)
        if (c != ' ' && c != '\t' && c != '\r') out += c;
    return out;
}

// The state file: for each prefs.js it keeps entries for, "file.N=<path>" and one
// "file.N.<preference>=<entry>" line per entry that was there.
constexpr std::string_view kFileKey = "file.";

std::optional<std::string> stateIndexOf(const KeyValueFile& state, const std::string& path) {
    for (const auto& [key, value] : state.entries())
        if (key.starts_with(kFileKey) && key.find('.', kFileKey.size()) == std::string::npos &&
            value == path)
            return key;
    return std::nullopt;
}

std::optional<FirefoxProxyEntries> keptEntries(const std::string& stateFile,
                                               const std::string& path) {
    const KeyValueFile state = KeyValueFile::load(stateFile);
    const std::optional<std::string> index = stateIndexOf(state, path);
    if (!index) return std::nullopt;
    FirefoxProxyEntries kept;
    for (const Pref& pref : kPrefs)
        if (auto entry = state.get(*index + "." + pref.name)) kept[pref.name] = *entry;
    return kept;
}

void forget(KeyValueFile& state, const std::string& index) {
    for (const auto& [key, value] : state.entries())
        if (key == index || key.starts_with(index + ".")) state.erase(key);
}

bool keep(const std::string& stateFile, const std::string& path,
          const FirefoxProxyEntries& entries) {
    // A value is one line: a path with a line break cannot be kept (REMOVE then removes).
    if (path.find_first_of("\r\n") != std::string::npos) return false;
    int error = 0;
    return KeyValueFile::update(
        stateFile,
        [&](KeyValueFile& state) {
            std::string index;
            if (auto known = stateIndexOf(state, path)) {
                index = *known;
                forget(state, index);
            } else {
                for (int n = 1; index.empty(); ++n)
                    if (!state.has(std::string(kFileKey) + std::to_string(n)))
                        index = std::string(kFileKey) + std::to_string(n);
            }
            state.set(index, path);
            for (const auto& [name, entry] : entries) state.set(index + "." + name, entry);
        },
        error);
}

void forgetKept(const std::string& stateFile, const std::string& path) {
    int error = 0;
    KeyValueFile::update(
        stateFile,
        [&](KeyValueFile& state) {
            if (auto index = stateIndexOf(state, path)) forget(state, *index);
        },
        error);
}

}  // namespace

FirefoxProxyEntries firefoxProxyEntries(std::string_view text) {
    FirefoxProxyEntries entries;
    for (const Pref& pref : kPrefs)
        if (auto span = entrySpan(text, pref))
            entries[pref.name] = std::string(text.substr(span->first, span->second - span->first));
    return entries;
}

namespace {

// Type 1 and the HTTP proxy at host, and at port unless it is 0.
bool pointsAt(std::string_view text, std::string_view host, uint32_t port) {
    const FirefoxProxyEntries entries = firefoxProxyEntries(text);
    for (const Pref& pref : kPrefs) {
        const std::string_view name = pref.name;
        const bool wanted = name == "network.proxy.type" || name == "network.proxy.http" ||
                            (port != 0 && name == "network.proxy.http_port");
        if (!wanted) continue;
        auto it = entries.find(pref.name);
        if (it == entries.end() || withoutBlanks(it->second) != lineFor(pref, host, port))
            return false;
    }
    return true;
}

}  // namespace

bool firefoxPointsAt(std::string_view text, std::string_view host, uint32_t port) {
    return port != 0 && pointsAt(text, host, port);
}

std::string rewriteFirefoxPrefs(std::string_view text, std::string_view host, uint32_t port,
                                const FirefoxProxyEntries* previous) {
    std::string out(text);
    for (const Pref& pref : kPrefs) {
        std::string line = lineFor(pref, host, port);
        if (host.empty() && previous) {
            auto it = previous->find(pref.name);
            if (it != previous->end()) line = it->second;
        }
        const auto span = entrySpan(out, pref);
        if (!span) {
            // On a line of its own, even after a last line without a break: there it would
            // join a damaged last entry and be cut away with it by the next replacement.
            if (!line.empty() && !out.empty() && out.back() != '\n') out += '\n';
            out += line;
            out += '\n';
            continue;
        }
        out.replace(span->first, span->second - span->first, line);
    }
    return out;
}

bool rewriteFirefoxFile(const std::string& path, std::string_view host, uint32_t port,
                        MessageSink& messages, const std::string& stateFile) {
    const bool set = !host.empty();
    const std::optional<FirefoxProxyEntries> kept =
        stateFile.empty() ? std::nullopt : keptEntries(stateFile, path);
    const bool written = rewritePrefsFile(path, messages, [&](const std::string& text) {
        // What SET replaces is kept before the file changes: a crash in between still finds
        // it. A file that points at the agent already holds nothing of the user's to keep
        // (at another port: the listen port moved since the entries were kept).
        const bool agents = firefoxPointsAt(text, host, port) || (kept && pointsAt(text, host, 0));
        if (set && !stateFile.empty() && !agents) keep(stateFile, path, firefoxProxyEntries(text));
        return rewriteFirefoxPrefs(text, host, port, set || !kept ? nullptr : &*kept);
    });
    if (written && !set && kept) forgetKept(stateFile, path);
    return written;
}

}  // namespace orq::browser
