#include "proxylist/IpPortScan.h"

#include <algorithm>

namespace orq {

namespace {

constexpr size_t kMaxDigits = 20;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

struct NumberRead {
    bool ok = false;
    bool atEnd = false;      // nothing but white space before the end
    size_t start = 0;        // the number's first byte (its sign or first digit)
    size_t digitsStart = 0;  // the digit run, when digits were seen
    size_t digitsEnd = 0;
    bool sawDigits = false;
    size_t end = 0;  // where reading continues after a good number
    uint32_t value = 0;
};

// One "%u": white space, optional sign, decimal digits.
NumberRead readNumber(std::string_view text, size_t pos) {
    NumberRead r;
    while (pos < text.size() && isSpace(text[pos])) ++pos;
    if (pos >= text.size()) {
        r.atEnd = true;
        return r;
    }
    const size_t signStart = pos;
    bool negative = false;
    if (text[pos] == '+' || text[pos] == '-') {
        negative = text[pos] == '-';
        ++pos;
    }
    size_t start = pos;
    r.digitsStart = pos;
    r.start = signStart;
    uint64_t value = 0;
    bool overflow = false;
    while (pos < text.size() && isDigit(text[pos])) {
        if (!overflow) {
            value = value * 10 + uint64_t(text[pos] - '0');
            if (value > 0xFFFFFFFFull) overflow = true;
        }
        ++pos;
    }
    if (pos == start) return r;
    r.sawDigits = true;
    r.digitsEnd = pos;
    if (overflow || pos - start > kMaxDigits) return r;
    uint32_t v = uint32_t(value);
    r.value = negative ? uint32_t(0u - v) : v;
    r.ok = true;
    r.end = pos;
    return r;
}

// The first position in the digit run [start, end) from which the rest of the run reads as
// a number (at most kMaxDigits digits, not above 4294967295).
size_t firstNumberSuffix(std::string_view text, size_t start, size_t end) {
    size_t k = end - start > kMaxDigits ? end - kMaxDigits : start;
    for (; k + 1 < end; ++k) {
        uint64_t value = 0;
        for (size_t i = k; i < end; ++i) value = value * 10 + uint64_t(text[i] - '0');
        if (value <= 0xFFFFFFFFull) break;
    }
    return k;
}

}  // namespace

IpPortRead readIpPortAt(std::string_view text, size_t pos, uint32_t numbers[5]) {
    static const char kSeparators[4] = {'.', '.', '.', ':'};
    IpPortRead result;
    size_t p = pos;
    for (int i = 0; i < 5; ++i) {
        NumberRead n = readNumber(text, p);
        if (!n.ok) {
            if (i == 0) {
                result.atEnd = n.atEnd;
                // Every start up to the first non-space byte reads the same. In a run of
                // digits that is not a number, the first start that reads one is its
                // longest suffix within the limits.
                size_t q = p;
                while (q < text.size() && isSpace(text[q])) ++q;
                result.resume =
                    n.sawDigits ? firstNumberSuffix(text, n.digitsStart, n.digitsEnd) : q + 1;
                if (result.resume <= pos) result.resume = pos + 1;
            }
            return result;
        }
        if (i == 0) {
            result.resume = n.digitsEnd;  // later starts inside it fail the same way
            result.start = n.start;
        }
        numbers[i] = n.value;
        result.count = i + 1;
        p = n.end;
        if (i < 4) {
            if (p >= text.size() || text[p] != kSeparators[i]) return result;
            ++p;
        }
    }
    return result;
}

size_t nextAfterMatch(const IpPortRead& read, const std::string& host) {
    return std::max(read.start + host.size(), read.resume);
}

std::string dottedHost(const uint32_t numbers[4]) {
    std::string host;
    for (int i = 0; i < 4; ++i) {
        if (i) host += '.';
        host += std::to_string(numbers[i]);
    }
    return host;
}

void scanIpPort(std::string_view text, const std::function<bool(const IpPortMatch&)>& onMatch) {
    size_t pos = 0;
    IpPortMatch match;
    while (pos < text.size()) {
        IpPortRead r = readIpPortAt(text, pos, match.numbers);
        if (r.atEnd) return;
        if (r.count == 5) {
            match.host = dottedHost(match.numbers);
            match.start = r.start;
            if (!onMatch(match)) return;
            pos = nextAfterMatch(r, match.host);
        } else {
            pos = r.resume > pos ? r.resume : pos + 1;
        }
    }
}

bool readDottedQuad(std::string_view text, uint32_t numbers[4]) {
    uint32_t all[5];
    IpPortRead r = readIpPortAt(text, 0, all);
    if (r.count < 4) return false;
    for (int i = 0; i < 4; ++i) numbers[i] = all[i];
    return true;
}

bool readUnsigned(std::string_view text, uint32_t& value) {
    NumberRead n = readNumber(text, 0);
    if (!n.ok) return false;
    value = n.value;
    return true;
}

}  // namespace orq
