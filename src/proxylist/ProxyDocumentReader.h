#pragma once
// Proxy lists that come as one document rather than as lines: a JSON array of objects with
// host, port, type, login and password (or of proxy lines as strings), the "proxies:" list
// of a Clash configuration (its socks5 and http entries), and the CSV this program exports.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "proxylist/ProxyLineReader.h"

namespace orq {

struct ProxyDocument {
    bool recognised = false;  // the text is such a document; otherwise it is read as lines
    std::vector<ProxyEntry> entries;
    size_t skipped = 0;        // items that gave no proxy
    std::string firstSkipped;  // the first of them, as written (cut to a line's length)
};

// A text whose first non-blank byte is "[" and that parses as a JSON array; also an object
// whose "proxies" member is such an array.
ProxyDocument readProxyJson(std::string_view text);
// A text with a "proxies:" line at the start of a line, read up to the next top-level key.
// Entries of other types (ss, vmess, trojan, ...) are skipped and counted.
ProxyDocument readClashProxies(std::string_view text);

// CSV whose header row names "PROXY IP" and "PROXY PORT" (or "PROXY IP:PROXY PORT"), with
// "PROXY TYPE", "LOGIN" and "PASSWORD" read when present.
ProxyDocument readProxyCsv(std::string_view text);

// Type words as lists write them: a scheme ("socks5"), a type name ("SOCKS5AUTH"), or a
// comma-separated list of either ("HTTP,HTTPS"). 0 when none is known.
uint16_t typesOfWords(std::string_view words, bool withLogin);

// Items are quoted in messages at most this long.
inline constexpr size_t kQuotedItemLength = 120;
std::string quotedItem(std::string_view text);

}  // namespace orq
