#pragma once
// An IPv4 or IPv6 socket address, and the text forms of hosts that events, replies and hop
// requests use: an IPv6 host is written in brackets wherever a port follows it.

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace orq::engine {

class SocketAddress {
public:
    SocketAddress() = default;
    // What accept() or getpeername() gave.
    SocketAddress(const sockaddr* address, socklen_t length);
    // A numeric host (dotted IPv4 or IPv6 text, without brackets); false for anything else.
    static bool fromText(std::string_view host, uint32_t port, SocketAddress& out);

    int family() const { return m_address.any.sa_family; }
    const sockaddr* get() const { return &m_address.any; }
    socklen_t length() const { return m_length; }
    // IPv6, and not an IPv4 address in IPv6 form (a dual-stack listener's IPv4 clients).
    bool isIPv6() const;
    // Dotted IPv4 (a v4-mapped address as its IPv4 form) or IPv6 text; empty when unset.
    std::string hostText() const;
    uint32_t port() const;
    // The IPv4 address in network order (also of a v4-mapped address); 0 for IPv6.
    uint32_t ipv4() const;
    // The 16 bytes of an IPv6 address.
    const uint8_t* ipv6Bytes() const;

private:
    // 28 bytes rather than a sockaddr_storage's 128: every request keeps its client's.
    union Address {
        sockaddr any;
        sockaddr_in v4;
        sockaddr_in6 v6;
    };
    Address m_address{};
    socklen_t m_length = 0;
};

// IPv6 text, without brackets ("::1", "fd00::2").
bool isIPv6Literal(std::string_view host);
// "[v6]" for an IPv6 host; any other host as it is.
std::string bracketedHost(std::string_view host);
// "host:port", the host bracketed when it is IPv6.
std::string hostPortText(std::string_view host, uint32_t port);
// Splits "host:port", "[v6]:port" or (without a port) "host" and "[v6]": the host without
// brackets, and whether a colon follows it with the port text after it. False for brackets
// that do not close, or hold something that is not IPv6 text, or stand before text other
// than ":port".
struct HostPort {
    std::string_view host;
    bool hasPort = false;
    std::string_view port;
};
bool splitHostPort(std::string_view text, HostPort& out);

}  // namespace orq::engine
