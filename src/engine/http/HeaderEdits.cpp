#include "engine/http/HeaderEdits.h"

#include <cstring>

#include "engine/net/ByteBuffer.h"

namespace orq::engine {

namespace {

inline unsigned char lower(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

inline bool equalIgnoringCase(const char* a, std::string_view b) {
    for (size_t i = 0; i < b.size(); ++i) {
        if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

inline bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// A header value must stay on its own line.
std::string oneLine(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        if (c != '\r' && c != '\n' && c != '\0') out.push_back(c);
    }
    return out;
}

}  // namespace

size_t findIgnoringCase(std::string_view hay, std::string_view needle, size_t from) {
    if (from > hay.size()) return kNpos;
    if (needle.empty()) return from;
    if (needle.size() > hay.size() - from) return kNpos;
    const size_t last = hay.size() - needle.size();  // last possible start
    const unsigned char first = lower(static_cast<unsigned char>(needle[0]));
    const bool letter = first >= 'a' && first <= 'z';
    const std::string_view rest = needle.substr(1);
    const char* base = hay.data();
    size_t i = from;
    while (i <= last) {
        if (letter) {
            while (i <= last && lower(static_cast<unsigned char>(base[i])) != first) ++i;
            if (i > last) return kNpos;
        } else {
            const void* p = std::memchr(base + i, first, last - i + 1);
            if (!p) return kNpos;
            i = static_cast<size_t>(static_cast<const char*>(p) - base);
        }
        if (equalIgnoringCase(base + i + 1, rest)) return i;
        ++i;
    }
    return kNpos;
}

HeaderBlock findHeaderBlock(std::string_view msg, size_t start) {
    HeaderBlock block;
    block.end = block.bodyStart = msg.size();
    if (start >= msg.size()) return block;
    size_t i = start;
    for (;;) {
        const void* p = std::memchr(msg.data() + i, '\n', msg.size() - i);
        if (!p) return block;
        const size_t lf = static_cast<size_t>(static_cast<const char*>(p) - msg.data());
        size_t next = lf + 1;
        if (next < msg.size() && msg[next] == '\r') ++next;
        if (next < msg.size() && msg[next] == '\n') {
            block.end = (lf > start && msg[lf - 1] == '\r') ? lf - 1 : lf;
            block.bodyStart = next + 1;
            block.complete = true;
            return block;
        }
        i = lf + 1;
    }
}

size_t findHeaderLine(std::string_view msg, std::string_view name, size_t start) {
    if (start >= msg.size() || name.empty()) return kNpos;
    const HeaderBlock block = findHeaderBlock(msg, start);
    // The name must sit whole, with its colon, before the header block ends.
    const std::string_view head = msg.substr(0, block.end);
    size_t i = start;
    for (;;) {
        const size_t lf = head.find('\n', i);
        if (lf == kNpos) return kNpos;
        const size_t line = lf + 1;
        if (line + name.size() < head.size() && head[line + name.size()] == ':' &&
            equalIgnoringCase(head.data() + line, name)) {
            return line;
        }
        i = line;
    }
}

std::string_view headerLineValue(std::string_view msg, size_t lineStart) {
    if (lineStart >= msg.size()) return {};
    const size_t colon = msg.find(':', lineStart);
    size_t lf = msg.find('\n', lineStart);
    if (lf == kNpos) lf = msg.size();
    if (colon == kNpos || colon > lf) return {};
    size_t b = colon + 1;
    size_t e = lf;
    while (b < e && isBlank(msg[b])) ++b;
    while (e > b && (isBlank(msg[e - 1]) || msg[e - 1] == '\r')) --e;
    return msg.substr(b, e - b);
}

bool removeHeader(std::string& msg, std::string_view name, size_t start) {
    const size_t line = findHeaderLine(msg, name, start);
    if (line == kNpos) return false;
    const size_t lf = msg.find('\n', line);
    if (lf == kNpos) return false;
    msg.erase(line, lf + 1 - line);
    return true;
}

size_t removeAllHeaders(std::string& msg, std::string_view name, size_t start) {
    size_t n = 0;
    while (removeHeader(msg, name, start)) ++n;
    return n;
}

bool addHeader(std::string& msg, std::string_view name, std::string_view value, size_t start) {
    const HeaderBlock block = findHeaderBlock(msg, start);
    if (!block.complete) return false;
    std::string line;
    line.reserve(name.size() + value.size() + 4);
    line.append("\r\n").append(oneLine(name)).append(": ").append(oneLine(value));
    msg.insert(block.end, line);
    return true;
}

bool cutText(std::string& buf, std::string_view text, size_t n) {
    const size_t at = findIgnoringCase(buf, text);
    if (at == kNpos) return false;
    const size_t lf = buf.find('\n', at + text.size());
    if (lf == kNpos || lf - at < n) return false;
    buf.erase(at, n);
    return true;
}

bool insertInRequestLine(std::string& buf, size_t pos, std::string_view text) {
    if (pos == kNpos || text.empty()) return false;
    const size_t crlf = buf.find("\r\n");
    if (crlf == kNpos || pos >= crlf) return false;
    buf.insert(pos, text);
    return true;
}

uint8_t requestFilterFlags(const RequestEditOptions& options) {
    uint8_t flags = 0;
    if (options.blockApplets) flags |= kFilterApplets;
    if (options.blockScripts) flags |= kFilterScripts;
    return flags;
}

void applyRequestEdits(std::string& request, const RequestEditOptions& options) {
    removeHeader(request, "If-Modified-Since");
    removeHeader(request, "If-None-Match");
    if (options.changeIdentity) {
        removeHeader(request, "User-Agent");
        addHeader(request, "User-Agent", options.userAgent);
    }
    if (options.changeReferrer) {
        removeHeader(request, "Referer");
        addHeader(request, "Referer", options.referrer);
    }
}

bool makeRequestTargetPath(std::string& request) {
    size_t lineEnd = request.find('\n');
    if (lineEnd == kNpos) lineEnd = request.size();
    if (lineEnd > 0 && request[lineEnd - 1] == '\r') --lineEnd;
    const std::string_view line = std::string_view(request).substr(0, lineEnd);
    const size_t sp = line.find(' ');
    if (sp == kNpos) return false;
    const size_t targetStart = sp + 1;
    size_t targetEnd = line.find(' ', targetStart);
    if (targetEnd == kNpos) targetEnd = line.size();
    const std::string_view target = line.substr(targetStart, targetEnd - targetStart);
    // Origin form ("/path", even with "://" in its query) and "*" stay as they are.
    if (target.empty() || target[0] == '/' || target[0] == '*') return false;
    const size_t scheme = target.find("://");
    if (scheme == kNpos) return false;
    const size_t pathStart = target.find_first_of("/?#", scheme + 3);
    if (pathStart != kNpos && target[pathStart] == '/') {
        request.erase(targetStart, pathStart);
    } else {
        // No path: the origin's root.
        const size_t authorityEnd = pathStart == kNpos ? target.size() : pathStart;
        request.replace(targetStart, authorityEnd, "/");
    }
    return true;
}

void applyDirectModeEdits(std::string& request) {
    makeRequestTargetPath(request);
    removeHeader(request, "Pragma");
    removeAllHeaders(request, "Proxy-Connection");
    // Exactly one Connection header: a "keep-alive" left in front of "close" is the one many
    // servers obey, and the response would then end only with their idle time-out.
    removeAllHeaders(request, "Connection");
    addHeader(request, "Connection", "close");
}

void applyChainedRequestEdits(std::string& request, std::string_view proxyAuthorization) {
    removeAllHeaders(request, "Proxy-Connection");
    removeAllHeaders(request, "Connection");
    addHeader(request, "Connection", "close");
    setProxyAuthorization(request, proxyAuthorization);
}

void setProxyAuthorization(std::string& request, std::string_view value) {
    removeAllHeaders(request, "Proxy-Authorization");
    if (!value.empty()) addHeader(request, "Proxy-Authorization", value);
}

void removeProxyCredentials(std::string& request) {
    removeAllHeaders(request, "Proxy-Authorization");
}

void applyDirectResponseEdits(std::string& piece) {
    removeHeader(piece, "Connection");
    addHeader(piece, "Connection", "close");
}

namespace {

template <typename Edit>
auto editAsString(ByteBuffer& buf, Edit edit) {
    std::string s(buf.view());
    auto result = edit(s);
    buf.clear();
    buf.append(s.data(), static_cast<int>(s.size()));
    return result;
}

}  // namespace

bool removeHeader(ByteBuffer& msg, std::string_view name) {
    return editAsString(msg, [&](std::string& s) { return removeHeader(s, name); });
}

bool addHeader(ByteBuffer& msg, std::string_view name, std::string_view value) {
    return editAsString(msg, [&](std::string& s) { return addHeader(s, name, value); });
}

bool cutText(ByteBuffer& buf, std::string_view text, size_t n) {
    return editAsString(buf, [&](std::string& s) { return cutText(s, text, n); });
}

bool insertInRequestLine(ByteBuffer& buf, size_t pos, std::string_view text) {
    return editAsString(buf, [&](std::string& s) { return insertInRequestLine(s, pos, text); });
}

void applyRequestEdits(ByteBuffer& request, const RequestEditOptions& options) {
    editAsString(request, [&](std::string& s) {
        applyRequestEdits(s, options);
        return true;
    });
}

void applyDirectModeEdits(ByteBuffer& request) {
    editAsString(request, [&](std::string& s) {
        applyDirectModeEdits(s);
        return true;
    });
}

void applyChainedRequestEdits(ByteBuffer& request, std::string_view proxyAuthorization) {
    editAsString(request, [&](std::string& s) {
        applyChainedRequestEdits(s, proxyAuthorization);
        return true;
    });
}

void setProxyAuthorization(ByteBuffer& request, std::string_view value) {
    if (value.empty()) {
        removeProxyCredentials(request);
        return;
    }
    editAsString(request, [&](std::string& s) {
        setProxyAuthorization(s, value);
        return true;
    });
}

void removeProxyCredentials(ByteBuffer& request) {
    if (findHeaderLine(request.view(), "Proxy-Authorization") == kNpos) return;
    editAsString(request, [&](std::string& s) {
        removeProxyCredentials(s);
        return true;
    });
}

}  // namespace orq::engine
