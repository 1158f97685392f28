#include "proxylist/ProxyLineReader.h"

#include "core/Records.h"

namespace orq {

namespace {

struct Scheme {
    std::string_view name;
    uint16_t types;
};

// One table for both directions; the first row of a type bit is the scheme it is written
// with. socks5h (names resolved by the proxy) is plain SOCKS5 here: the proxy list keeps no
// such difference.
constexpr Scheme kSchemes[] = {
    {"socks5", kTypeSocks5}, {"socks4a", kTypeSocks4a}, {"socks4", kTypeSocks4},
    {"http", kTypeHttp},     {"https", kTypeHttps},     {"socks5h", kTypeSocks5},
};

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = lower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// %XX escapes of a URI's user information; a "%" without two hex digits stays as it is.
std::string percentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += char(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// "host:port" with the host an address or a name; false for anything else.
bool readHostPort(std::string_view text, ProxyEntry& entry) {
    const size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return false;
    std::optional<uint32_t> port = strictPort(text.substr(colon + 1));
    if (!port || !setEntryHost(entry, text.substr(0, colon))) return false;
    entry.port = *port;
    return true;
}

// "user:pass" (the password may be empty or hold further colons).
bool readUserInfo(std::string_view text, ProxyEntry& entry, bool escaped) {
    const size_t colon = text.find(':');
    std::string_view user = text.substr(0, colon);
    std::string_view pass =
        colon == std::string_view::npos ? std::string_view{} : text.substr(colon + 1);
    if (user.empty()) return false;
    entry.login = escaped ? percentDecoded(user) : std::string(user);
    entry.password = escaped ? percentDecoded(pass) : std::string(pass);
    return true;
}

bool hasBlank(std::string_view text) {
    for (char c : text)
        if (isBlank(c)) return true;
    return false;
}

std::optional<ProxyEntry> readUri(std::string_view line, size_t schemeEnd) {
    ProxyEntry entry;
    const std::string_view scheme = line.substr(0, schemeEnd);
    std::string_view rest = line.substr(schemeEnd + 3);
    // A trailing "/" is how many lists end a proxy URI; any other path is a page address.
    if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    if (rest.find('/') != std::string_view::npos || hasBlank(rest)) return std::nullopt;
    const size_t at = rest.rfind('@');
    if (at != std::string_view::npos && !readUserInfo(rest.substr(0, at), entry, true))
        return std::nullopt;
    if (!readHostPort(at == std::string_view::npos ? rest : rest.substr(at + 1), entry))
        return std::nullopt;
    for (const Scheme& s : kSchemes)
        if (equalsNoCase(s.name, scheme)) entry.types = typesOfScheme(s.name, !entry.login.empty());
    if (entry.types == 0) return std::nullopt;
    return entry;
}

// A type column may read "socks5" or "socks5://".
std::string_view typeWord(std::string_view word) {
    if (word.size() > 3 && word.substr(word.size() - 3) == "://") word.remove_suffix(3);
    return word;
}

// "host port [type] ..." split at white space.
std::optional<ProxyEntry> readFields(std::string_view line) {
    std::string_view fields[3];
    size_t count = 0;
    size_t pos = 0;
    while (pos < line.size() && count < 3) {
        while (pos < line.size() && isBlank(line[pos])) ++pos;
        size_t end = pos;
        while (end < line.size() && !isBlank(line[end])) ++end;
        if (end > pos) fields[count++] = line.substr(pos, end - pos);
        pos = end;
    }
    if (count < 2) return std::nullopt;
    // A further "ip:port" on the line is the IP:PORT scan's, as it always was: the line is
    // left to it whole.
    if (line.find(':', size_t(fields[1].data() - line.data())) != std::string_view::npos)
        return std::nullopt;
    ProxyEntry entry;
    // "host:port TYPE": the type word is what this form adds to the IP:PORT scan.
    if (readHostPort(fields[0], entry)) {
        entry.types = typesOfScheme(typeWord(fields[1]), false);
        if (entry.types != 0 || entry.hostIsName) return entry;
        return std::nullopt;
    }
    std::optional<uint32_t> port = strictPort(fields[1]);
    if (!port || !setEntryHost(entry, fields[0])) return std::nullopt;
    entry.port = *port;
    if (count == 3) entry.types = typesOfScheme(typeWord(fields[2]), false);
    return entry;
}

}  // namespace

uint16_t typesOfScheme(std::string_view scheme, bool withLogin) {
    for (const Scheme& s : kSchemes) {
        if (!equalsNoCase(s.name, scheme)) continue;
        return s.types == kTypeSocks5 && withLogin ? uint16_t(kTypeSocks5Auth) : s.types;
    }
    return 0;
}

std::string_view schemeOfTypes(uint16_t types, bool withLogin) {
    if (types & kTypeSocks5Auth && withLogin) return "socks5";
    for (const Scheme& s : kSchemes)
        if (types & s.types) return s.name;
    if (types & kTypeSocks5Auth) return "socks5";
    return {};
}

std::optional<std::string> strictIpv4(std::string_view text) {
    std::string out;
    size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
        if (i) {
            if (pos >= text.size() || text[pos] != '.') return std::nullopt;
            ++pos;
            out += '.';
        }
        size_t start = pos;
        unsigned value = 0;
        while (pos < text.size() && pos - start < 3 && text[pos] >= '0' && text[pos] <= '9')
            value = value * 10 + unsigned(text[pos++] - '0');
        if (pos == start || value > 255) return std::nullopt;
        out += std::to_string(value);
    }
    if (pos != text.size()) return std::nullopt;
    return out;
}

bool isHostName(std::string_view text) {
    if (equalsNoCase(text, "localhost")) return true;
    if (text.empty() || text.size() > 253) return false;
    if (text.back() == '.') text.remove_suffix(1);
    size_t dots = 0, labelStart = 0;
    bool lastAllDigits = true;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '.') {
            const size_t length = i - labelStart;
            if (length == 0 || length > 63) return false;
            if (text[labelStart] == '-' || text[i - 1] == '-') return false;
            if (i < text.size()) {
                ++dots;
                lastAllDigits = true;
            }
            labelStart = i + 1;
            continue;
        }
        const char c = lower(text[i]);
        const bool digit = c >= '0' && c <= '9';
        if (!digit && !(c >= 'a' && c <= 'z') && c != '-' && c != '_') return false;
        if (!digit) lastAllDigits = false;
    }
    return dots > 0 && !lastAllDigits;
}

std::optional<uint32_t> strictPort(std::string_view text) {
    if (text.empty() || text.size() > 5) return std::nullopt;
    uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + uint32_t(c - '0');
    }
    if (value < 1 || value > 65535) return std::nullopt;
    return value;
}

bool setEntryHost(ProxyEntry& entry, std::string_view host) {
    if (std::optional<std::string> address = strictIpv4(host)) {
        entry.host = std::move(*address);
        entry.hostIsName = false;
        return true;
    }
    if (!isHostName(host)) return false;
    entry.host = std::string(host);
    if (entry.host.back() == '.') entry.host.pop_back();
    entry.hostIsName = true;
    return true;
}

std::optional<ProxyEntry> readProxyLine(std::string_view line) {
    line = trim(line);
    if (line.size() < 3) return std::nullopt;
    if (const size_t scheme = line.find("://"); scheme != std::string_view::npos)
        return scheme > 0 ? readUri(line, scheme) : std::nullopt;
    if (hasBlank(line)) return readFields(line);
    if (const size_t at = line.rfind('@'); at != std::string_view::npos) {
        ProxyEntry entry;
        if (!readUserInfo(line.substr(0, at), entry, false) ||
            !readHostPort(line.substr(at + 1), entry))
            return std::nullopt;
        return entry;
    }
    const size_t first = line.find(':');
    if (first == std::string_view::npos) return std::nullopt;
    const size_t second = line.find(':', first + 1);
    ProxyEntry entry;
    if (second == std::string_view::npos) {
        // "a.b.c.d:port" stays with the IP:PORT scan; only a name is read here.
        if (!readHostPort(line, entry) || !entry.hostIsName) return std::nullopt;
        return entry;
    }
    // host:port:user:pass
    std::optional<uint32_t> port = strictPort(line.substr(first + 1, second - first - 1));
    if (!port || !setEntryHost(entry, line.substr(0, first)) ||
        !readUserInfo(line.substr(second + 1), entry, false) ||
        line.find(':', second + 1) == std::string_view::npos)
        return std::nullopt;
    entry.port = *port;
    return entry;
}

}  // namespace orq
