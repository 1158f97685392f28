#include "engine/http/HttpFraming.h"

#include <cstring>

#include "engine/http/HeaderEdits.h"

namespace orq::engine {

namespace {

inline bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (isBlank(s.front()) || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (isBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && findIgnoringCase(a, b) == 0;
}

// Calls fn(token) for every comma-separated token of every header line named `name`.
template <typename Fn>
void forEachToken(std::string_view buf, size_t start, std::string_view name, Fn fn) {
    const HeaderBlock block = findHeaderBlock(buf, start);
    const std::string_view head = buf.substr(0, block.end);
    size_t i = start;
    for (;;) {
        const size_t lf = head.find('\n', i);
        if (lf == kNpos) return;
        const size_t line = lf + 1;
        i = line;
        if (line + name.size() >= head.size() || head[line + name.size()] != ':') continue;
        if (!equalsIgnoringCase(head.substr(line, name.size()), name)) continue;
        std::string_view value = headerLineValue(buf, line);
        for (;;) {
            const size_t comma = value.find(',');
            fn(trim(value.substr(0, comma)));
            if (comma == kNpos) break;
            value.remove_prefix(comma + 1);
        }
    }
}

bool parseDecimal(std::string_view s, uint64_t& out) {
    if (s.empty() || s.size() > 18) return false;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    out = v;
    return true;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

int responseStatus(std::string_view buf, size_t start) {
    if (start > buf.size()) return -1;
    const std::string_view msg = buf.substr(start);
    if (msg.size() < 5 || msg.compare(0, 5, "HTTP/") != 0) return -1;
    size_t lineEnd = msg.find('\n');
    if (lineEnd == kNpos) lineEnd = msg.size();
    const size_t sp = msg.find(' ');
    if (sp == kNpos || sp >= lineEnd) return -1;
    size_t p = sp;
    while (p < lineEnd && msg[p] == ' ') ++p;
    if (p + 3 > lineEnd) return -1;
    int code = 0;
    for (size_t k = p; k < p + 3; ++k) {
        if (msg[k] < '0' || msg[k] > '9') return -1;
        code = code * 10 + (msg[k] - '0');
    }
    if (p + 3 < lineEnd && msg[p + 3] != ' ' && msg[p + 3] != '\r') return -1;
    return code;
}

size_t finalResponseStart(std::string_view buf) {
    size_t start = 0;
    for (;;) {
        const int status = responseStatus(buf, start);
        if (status < 100 || status > 199 || status == 101) return start;
        const HeaderBlock block = findHeaderBlock(buf, start);
        if (!block.complete) return kNpos;
        start = block.bodyStart;
    }
}

bool hasCodedBody(std::string_view buf, size_t start) {
    bool coded = false;
    forEachToken(buf, start, "Content-Encoding", [&](std::string_view t) {
        if (!t.empty() && !equalsIgnoringCase(t, "identity")) coded = true;
    });
    int chunked = 0;
    forEachToken(buf, start, "Transfer-Encoding", [&](std::string_view t) {
        if (equalsIgnoringCase(t, "chunked")) {
            ++chunked;
        } else if (!t.empty() && !equalsIgnoringCase(t, "identity")) {
            coded = true;
        }
    });
    return coded || chunked > 1;
}

ResponseFraming responseFraming(std::string_view buf, size_t start) {
    ResponseFraming f;
    const int status = responseStatus(buf, start);
    if (status == 101 || hasCodedBody(buf, start)) {
        f.framing = BodyFraming::Unfilterable;
        return f;
    }
    if ((status >= 100 && status <= 199) || status == 204 || status == 304) {
        f.framing = BodyFraming::None;
        return f;
    }
    bool chunked = false;
    bool transferCoded = false;
    forEachToken(buf, start, "Transfer-Encoding", [&](std::string_view t) {
        transferCoded = true;
        if (equalsIgnoringCase(t, "chunked")) chunked = true;
    });
    if (chunked) {
        f.framing = BodyFraming::Chunked;
        return f;
    }
    if (transferCoded) return f;  // identity only: the body runs to the close
    // Every Content-Length value must be the same number; anything else is unusable.
    bool seen = false;
    bool valid = true;
    uint64_t length = 0;
    forEachToken(buf, start, "Content-Length", [&](std::string_view t) {
        uint64_t v = 0;
        if (!parseDecimal(t, v) || (seen && v != length)) {
            valid = false;
            return;
        }
        seen = true;
        length = v;
    });
    if (seen && valid) {
        f.framing = BodyFraming::Length;
        f.length = length;
    }
    return f;
}

DechunkResult dechunkInPlace(std::string& buf, size_t bodyStart) {
    DechunkResult res;
    const size_t n = buf.size();
    if (bodyStart > n) bodyStart = n;
    char* d = buf.data();
    size_t r = bodyStart;
    size_t w = bodyStart;
    auto done = [&](bool complete) {
        res.dataEnd = w;
        res.messageEnd = r;
        res.complete = complete;
        return res;
    };
    for (;;) {
        // chunk-size [; extensions] line
        uint64_t size = 0;
        size_t digits = 0;
        while (r < n && hexValue(d[r]) >= 0) {
            if (++digits > 15) return done(false);
            size = size * 16 + static_cast<uint64_t>(hexValue(d[r]));
            ++r;
        }
        if (digits == 0 || r >= n) return done(false);
        if (d[r] != ';' && d[r] != '\r' && d[r] != '\n' && !isBlank(d[r])) return done(false);
        const void* lf = std::memchr(d + r, '\n', n - r);
        if (!lf) return done(false);
        r = static_cast<size_t>(static_cast<const char*>(lf) - d) + 1;

        if (size == 0) {
            // Trailer lines up to the empty line; they are dropped.
            for (;;) {
                const void* t = std::memchr(d + r, '\n', n - r);
                if (!t) return done(false);
                const size_t tl = static_cast<size_t>(static_cast<const char*>(t) - d);
                const bool empty = tl == r || (tl == r + 1 && d[r] == '\r');
                r = tl + 1;
                if (empty) return done(true);
            }
        }
        const size_t avail = n - r;
        if (size > avail) {
            // Cut off inside the data: keep what arrived.
            std::memmove(d + w, d + r, avail);
            w += avail;
            r = n;
            return done(false);
        }
        std::memmove(d + w, d + r, static_cast<size_t>(size));
        w += static_cast<size_t>(size);
        r += static_cast<size_t>(size);
        if (r < n && d[r] == '\r') ++r;
        if (r >= n || d[r] != '\n') return done(false);
        ++r;
    }
}

size_t chunkedMessageEnd(std::string_view buf, size_t& pos) {
    const size_t n = buf.size();
    const char* d = buf.data();
    for (;;) {
        size_t r = pos;
        if (r > n) return kNpos;
        uint64_t size = 0;
        size_t digits = 0;
        while (r < n && hexValue(d[r]) >= 0) {
            if (++digits > 15) return kNpos;
            size = size * 16 + static_cast<uint64_t>(hexValue(d[r]));
            ++r;
        }
        if (digits == 0 || r >= n) return kNpos;
        if (d[r] != ';' && d[r] != '\r' && d[r] != '\n' && !isBlank(d[r])) return kNpos;
        const void* lf = std::memchr(d + r, '\n', n - r);
        if (!lf) return kNpos;
        r = static_cast<size_t>(static_cast<const char*>(lf) - d) + 1;
        if (size == 0) {
            for (;;) {
                const void* t = std::memchr(d + r, '\n', n - r);
                if (!t) return kNpos;
                const size_t tl = static_cast<size_t>(static_cast<const char*>(t) - d);
                const bool empty = tl == r || (tl == r + 1 && d[r] == '\r');
                r = tl + 1;
                if (empty) return r;
            }
        }
        if (size > n - r) return kNpos;
        r += static_cast<size_t>(size);
        if (r < n && d[r] == '\r') ++r;
        if (r >= n || d[r] != '\n') return kNpos;
        pos = r + 1;
    }
}

}  // namespace orq::engine
