#pragma once
// One line of a proxy list in the forms other tools and list sites write: "host port" (space
// or tab separated), "user:pass@host:port", "host:port:user:pass",
// "SCHEME://[user:pass@]host:port" and "name.example:port". A line of the plain
// "a.b.c.d:port" form is left to the IP:PORT scan, which has always read it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orq {

struct ProxyEntry {
    std::string host;  // a normalised dotted IPv4 address, or a host name
    uint32_t port = 0;
    uint16_t types = 0;  // set by a scheme or a type word; 0 when the line names none
    std::string login;
    std::string password;
    bool hostIsName = false;  // to be resolved before it goes into the list
    bool operator==(const ProxyEntry&) const = default;
};

// The schemes a proxy URI may carry and the type bits each stands for. With a login, SOCKS5
// is the type that sends it.
uint16_t typesOfScheme(std::string_view scheme, bool withLogin);
// The scheme a URI of a proxy with these types is written with; empty when the types name
// none of the schemes (the URI is then written without one).
std::string_view schemeOfTypes(uint16_t types, bool withLogin);

// The line read as an entry; nullopt when it holds none of the forms above (a plain
// "a.b.c.d:port" line included).
std::optional<ProxyEntry> readProxyLine(std::string_view line);

// Pieces the other readers share.
// "a.b.c.d" with four numbers of one to three digits each below 256, normalised
// ("001.2.3.4" gives "1.2.3.4").
std::optional<std::string> strictIpv4(std::string_view text);
// A DNS name of letters, digits, "-" and "_" with at least one dot and a last label that is
// not all digits, or "localhost".
bool isHostName(std::string_view text);
// Digits only, 1..65535.
std::optional<uint32_t> strictPort(std::string_view text);
// The host as an entry's host: a normalised address, or a name marked to be resolved.
bool setEntryHost(ProxyEntry& entry, std::string_view host);

}  // namespace orq
