#include "browser/FirefoxPrefs.h"

#include <algorithm>
#include <array>

#include "browser/PrefsFile.h"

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

}  // namespace

std::string rewriteFirefoxPrefs(std::string_view text, std::string_view host, uint32_t port) {
    std::string out(text);
    for (const Pref& pref : kPrefs) {
        std::string line = lineFor(pref, host, port);
        size_t p = out.find(pref.prefix);
        if (p == std::string::npos) {
            // On a line of its own, even after a last line without a break: there it would
            // join a damaged last entry and be cut away with it by the next replacement.
            if (!line.empty() && !out.empty() && out.back() != '\n') out += '\n';
            out += line;
            out += '\n';
            continue;
        }
        // The entry ends at its ";". One that lacks it ends with its line or where the next
        // entry begins, so a damaged entry never swallows the preferences written after it.
        size_t limit = std::min(out.find('\n', p), out.find("user_pref(", p + 1));
        if (limit == std::string::npos) limit = out.size();
        size_t semicolon = out.find(';', p);
        size_t end = semicolon < limit ? semicolon + 1 : limit;
        out.replace(p, end - p, line);
    }
    return out;
}

bool rewriteFirefoxFile(const std::string& path, std::string_view host, uint32_t port,
                        MessageSink& messages) {
    return rewritePrefsFile(path, messages, [&](const std::string& text) {
        return rewriteFirefoxPrefs(text, host, port);
    });
}

}  // namespace orq::browser
