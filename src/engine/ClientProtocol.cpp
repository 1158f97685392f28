#include "engine/ClientProtocol.h"

#include <cstdio>

#include "engine/Resolve.h"

namespace orq::engine {

namespace {

constexpr std::string_view kHttpMethods[] = {"GET ",     "HEAD ",   "POST ", "PUT ",
                                             "OPTIONS ", "DELETE ", "TRACE "};

inline uint8_t at(std::string_view s, size_t i) {
    return i < s.size() ? static_cast<uint8_t>(s[i]) : 0;
}

inline bool startsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// The request seen as text: it ends at the first zero byte.
inline std::string_view asText(std::string_view s) {
    return s.substr(0, s.find('\0'));
}

inline uint32_t port16(std::string_view s, size_t i) {
    return (at(s, i) << 8) | at(s, i + 1);
}

std::string hostPortText(const std::string& host, uint32_t port) {
    char text[16];
    std::snprintf(text, sizeof text, ":%u", port);
    return host + text;
}

// The text between the first space and the next one; false when either is missing.
bool secondWord(std::string_view text, std::string_view& word) {
    const size_t first = text.find(' ');
    if (first == std::string_view::npos) return false;
    const size_t next = text.find(' ', first + 1);
    if (next == std::string_view::npos) return false;
    word = text.substr(first + 1, next - first - 1);
    return true;
}

}  // namespace

uint8_t recogniseProtocol(std::string_view b) {
    for (auto m : kHttpMethods) {
        if (startsWith(b, m)) return kProtoHttp;
    }
    if (startsWith(b, "CONNECT ")) return kProtoHttps;
    if (at(b, 0) == 0x04 && at(b, 1) == 0x01) {
        // Bytes that have not arrived read as zero, as in the receive buffer.
        const bool zeroNet = at(b, 4) == 0 && at(b, 5) == 0 && at(b, 6) == 0;
        return zeroNet ? kProtoSocks4a : kProtoSocks4;
    }
    if (at(b, 0) == 0x05 && b.size() >= 3) {
        // Judged by the methods offered, not their number or order: clients also offer
        // GSS-API (1), which the agent never picks.
        const size_t count = at(b, 1);
        bool noAuth = false;
        bool userPassword = false;
        for (size_t i = 0; i < count && 2 + i < b.size(); ++i) {
            if (at(b, 2 + i) == 0x00) noAuth = true;
            if (at(b, 2 + i) == 0x02) userPassword = true;
        }
        if (noAuth && userPassword) return kProtoSocks5Either;
        if (noAuth) return kProtoSocks5;
        if (userPassword) return kProtoSocks5Auth;
    }
    return kProtoNone;
}

bool parsePort(std::string_view digits, uint32_t& port) {
    uint32_t value = 0;
    size_t i = 0;
    while (i < digits.size() && digits[i] >= '0' && digits[i] <= '9') {
        value = value * 10 + uint32_t(digits[i] - '0');
        if (value > 65535) return false;
        ++i;
    }
    if (i == 0 || value == 0) return false;
    port = value;
    return true;
}

bool parseHttpTarget(std::string_view request, ParsedTarget& out) {
    std::string_view url;
    if (!secondWord(asText(request), url) || url.empty()) return false;
    const size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) return false;
    const size_t hostStart = scheme + 3;
    const size_t slash = url.find('/', hostStart);
    if (slash == std::string_view::npos || slash == hostStart) return false;
    std::string_view hostPart = url.substr(hostStart, slash - hostStart);
    uint32_t port = 80;
    std::string_view host = hostPart;
    const size_t colon = hostPart.find(':');
    if (colon != std::string_view::npos) {
        if (!parsePort(hostPart.substr(colon + 1), port)) return false;
        host = hostPart.substr(0, colon);
    }
    if (host.empty()) return false;
    out.text.assign(url);
    out.urlHost.assign(hostPart);
    out.host.assign(host);
    out.port = port;
    return true;
}

bool parseConnectTarget(std::string_view request, ParsedTarget& out) {
    std::string_view target;
    if (!secondWord(asText(request), target)) return false;
    const size_t colon = target.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    uint32_t port = 0;
    if (!parsePort(target.substr(colon + 1), port)) return false;
    out.text.assign(target);
    out.host.assign(target.substr(0, colon));
    out.port = port;
    return true;
}

bool parseSocks4Target(std::string_view r, ParsedTarget& out) {
    if (r.size() < 8) return false;
    out.port = port16(r, 2);
    char dotted[16];
    std::snprintf(dotted, sizeof dotted, "%u.%u.%u.%u", at(r, 4), at(r, 5), at(r, 6), at(r, 7));
    out.host = dotted;
    out.text = hostPortText(out.host, out.port);
    return true;
}

bool parseSocks4aTarget(std::string_view r, ParsedTarget& out) {
    if (r.size() < 9) return false;
    // Skip the user id (usually empty) to the host name.
    const size_t userEnd = r.find('\0', 8);
    if (userEnd == std::string_view::npos) return false;
    const size_t hostEnd = r.find('\0', userEnd + 1);
    if (hostEnd == std::string_view::npos || hostEnd == userEnd + 1) return false;
    out.port = port16(r, 2);
    out.host.assign(r.substr(userEnd + 1, hostEnd - userEnd - 1));
    out.text = hostPortText(out.host, out.port);
    return true;
}

int socks5RequestLength(std::string_view r) {
    if (r.size() < 4) return 0;
    switch (at(r, 3)) {
        case 1:
            return 10;
        case 3:
            if (r.size() < 5) return 0;
            return 5 + at(r, 4) + 2;
        default:
            return -1;
    }
}

bool parseSocks5Request(std::string_view r, ParsedTarget& out) {
    const int need = socks5RequestLength(r);
    if (need <= 0 || r.size() < static_cast<size_t>(need)) return false;
    if (at(r, 3) == 1) {
        char dotted[16];
        std::snprintf(dotted, sizeof dotted, "%u.%u.%u.%u", at(r, 4), at(r, 5), at(r, 6), at(r, 7));
        out.host = dotted;
        out.port = port16(r, 8);
    } else {
        const size_t n = at(r, 4);
        if (n == 0) return false;
        out.host.assign(r.substr(5, n));
        out.port = port16(r, 5 + n);
    }
    out.text = hostPortText(out.host, out.port);
    return true;
}

int socks5AuthLength(std::string_view r) {
    if (r.empty()) return 0;
    if (at(r, 0) != 0x01) return -1;
    if (r.size() < 2) return 0;
    const size_t userLength = at(r, 1);
    if (r.size() < 2 + userLength + 1) return 0;
    const size_t passwordLength = at(r, 2 + userLength);
    return static_cast<int>(2 + userLength + 1 + passwordLength);
}

}  // namespace orq::engine
