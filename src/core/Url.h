#pragma once
// The one URL reader of the program (libcurl's URL API): scheme, login, host, port and the
// rest. It knows the default ports of the schemes libcurl speaks (80 for http, 443 for
// https), IPv6 literals in brackets, credentials before "@" and query strings; other schemes
// (socks5://) read too, with the port they name.

#include <cstdint>
#include <string>
#include <string_view>

namespace orq {

struct Url {
    std::string scheme;  // lower case, "http"
    std::string user;    // decoded; empty when the URL names none
    std::string password;
    std::string host;   // an IPv6 literal without its brackets
    uint32_t port = 0;  // the scheme's default when the URL names none
    std::string path;   // "/" at least, with the query string when there is one
    // The host as a URL writes it: an IPv6 literal in brackets.
    std::string hostForUrl() const;
};

// An absolute URL with a scheme and a host. False for anything else ("http://", "host/x", a
// port that is not 1 to 65535, a scheme without a default port and no port given).
bool parseUrl(std::string_view text, Url& out);

}  // namespace orq
