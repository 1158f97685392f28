#include "engine/ClientProtocol.h"

#include <arpa/inet.h>

#include <cstdio>

#include "engine/http/HeaderEdits.h"
#include "engine/net/Resolve.h"
#include "engine/net/SocketAddress.h"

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

namespace {

// True while the bytes are a proper beginning of `word`.
bool beginsWord(std::string_view bytes, std::string_view word) {
    return bytes.size() < word.size() && word.substr(0, bytes.size()) == bytes;
}

// End (one past the zero byte) of the zero-terminated field starting at `from`; 0 while it
// has not arrived, kTooLong when it is longer than the limit.
constexpr size_t kTooLong = static_cast<size_t>(-1);
size_t fieldEnd(std::string_view b, size_t from, size_t limit) {
    const size_t zero = b.find('\0', from);
    if (zero != std::string_view::npos) return zero + 1;
    return b.size() - from > limit ? kTooLong : 0;
}

FirstMessageScan scanHttpHead(std::string_view b, size_t limit) {
    const HeaderBlock block = findHeaderBlock(b);
    if (block.complete) return {FirstMessage::Complete, block.bodyStart};
    if (b.size() < limit) return {};
    if (b.substr(0, limit).find('\n') == std::string_view::npos) return {FirstMessage::LineTooLong};
    return {FirstMessage::HeadTooLong};
}

}  // namespace

FirstMessageScan scanFirstMessage(std::string_view b, size_t limit) {
    if (b.empty()) return {};
    for (auto m : kHttpMethods) {
        if (startsWith(b, m)) return scanHttpHead(b, limit);
        if (beginsWord(b, m)) return {};
    }
    if (startsWith(b, "CONNECT ")) return scanHttpHead(b, limit);
    if (beginsWord(b, "CONNECT ")) return {};
    if (at(b, 0) == 0x04) {
        if (b.size() < 2) return {};
        if (at(b, 1) != 0x01) return {FirstMessage::Unknown};
        if (b.size() < 9) return {};
        const size_t user = fieldEnd(b, 8, limit);
        if (user == kTooLong) return {FirstMessage::Unknown};
        if (user == 0) return {};
        const bool named = at(b, 4) == 0 && at(b, 5) == 0 && at(b, 6) == 0;
        if (!named) return {FirstMessage::Complete, user};
        const size_t name = fieldEnd(b, user, limit);
        if (name == kTooLong) return {FirstMessage::Unknown};
        if (name == 0) return {};
        return {FirstMessage::Complete, name};
    }
    if (at(b, 0) == 0x05) {
        if (b.size() < 2) return {};
        const size_t length = 2 + at(b, 1);
        if (b.size() < length) return {};
        if (recogniseProtocol(b.substr(0, length)) == kProtoNone) return {FirstMessage::Unknown};
        return {FirstMessage::Complete, length};
    }
    return {FirstMessage::Unknown};
}

bool isPlausibleHostName(std::string_view host) {
    if (host.empty()) return false;
    for (char c : host) {
        const auto u = static_cast<uint8_t>(c);
        if (u <= 0x20 || u == 0x7F) return false;
    }
    return true;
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
    HostPort split;
    if (!splitHostPort(hostPart, split)) return false;
    if (split.hasPort && !parsePort(split.port, port)) return false;
    const std::string_view host = split.host;
    if (!isPlausibleHostName(host)) return false;
    out.text.assign(url);
    out.urlHost.assign(hostPart);
    out.host.assign(host);
    out.port = port;
    return true;
}

bool parseConnectTarget(std::string_view request, ParsedTarget& out) {
    std::string_view target;
    if (!secondWord(asText(request), target)) return false;
    HostPort split;
    if (!splitHostPort(target, split) || split.host.empty() || !split.hasPort) return false;
    uint32_t port = 0;
    if (!parsePort(split.port, port)) return false;
    if (!isPlausibleHostName(split.host)) return false;
    out.text.assign(target);
    out.host.assign(split.host);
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
    if (!isPlausibleHostName(r.substr(userEnd + 1, hostEnd - userEnd - 1))) return false;
    out.port = port16(r, 2);
    out.host.assign(r.substr(userEnd + 1, hostEnd - userEnd - 1));
    out.text = hostPortText(out.host, out.port);
    return true;
}

int socks5RequestLength(std::string_view r) {
    if (!r.empty() && at(r, 0) != 0x05) return -1;
    if (r.size() < 4) return 0;
    switch (at(r, 3)) {
        case 1:
            return 10;
        case 4:
            return 4 + 16 + 2;
        case 3:
            if (r.size() < 5) return 0;
            return 5 + at(r, 4) + 2;
        default:
            return -1;
    }
}

uint8_t socks5RequestRefusal(std::string_view r) {
    const int need = socks5RequestLength(r);
    if (need == -1 && at(r, 0) == 0x05) return kSocks5AddressTypeNotSupported;
    if (need <= 0 || r.size() < static_cast<size_t>(need)) return kSocks5GeneralFailure;
    // BIND and UDP ASSOCIATE are not served: only a CONNECT gets a tunnel.
    if (at(r, 1) != 0x01) return kSocks5CommandNotSupported;
    if (at(r, 3) == 3 && !isPlausibleHostName(r.substr(5, at(r, 4)))) {
        return kSocks5GeneralFailure;
    }
    return kSocks5Succeeded;
}

bool parseSocks5Request(std::string_view r, ParsedTarget& out) {
    if (socks5RequestRefusal(r) != kSocks5Succeeded) return false;
    if (at(r, 3) == 1) {
        char dotted[16];
        std::snprintf(dotted, sizeof dotted, "%u.%u.%u.%u", at(r, 4), at(r, 5), at(r, 6), at(r, 7));
        out.host = dotted;
        out.port = port16(r, 8);
    } else if (at(r, 3) == 4) {
        in6_addr address{};
        r.substr(4, 16).copy(reinterpret_cast<char*>(address.s6_addr), 16);
        char text[INET6_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET6, &address, text, sizeof text);
        // An IPv4 address in IPv6 form is that IPv4 address.
        SocketAddress parsed;
        if (!SocketAddress::fromText(text, 0, parsed)) return false;
        out.host = parsed.hostText();
        out.port = port16(r, 20);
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
