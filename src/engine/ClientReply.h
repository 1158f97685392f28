#pragma once
// What the agent answers a client in the client's own protocol: the replies that say the tunnel
// stands, and the replies that say why a request failed (the ERROR event's text in words an
// HTTP client shows, the matching reply code for SOCKS clients).

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/net/SocketAddress.h"

namespace orq::engine {

// "HTTP/1.1 200 Connection established" with CRLF line ends, as every CONNECT client expects.
std::string connectEstablishedReply();
// SOCKS4 and SOCKS4A: granted (0x5A) or rejected (0x5B), with the address in network order.
std::string socks4Reply(bool granted, uint32_t networkAddress = 0, uint32_t port = 0);
// SOCKS5: the code with an IPv4 bound address in network order.
std::string socks5Reply(uint8_t code, uint32_t networkAddress = 0, uint32_t port = 0);
// SOCKS5: the code with the address the connection reached, IPv4 (type 1) or IPv6 (type 4).
std::string socks5Reply(uint8_t code, const SocketAddress& reached);
// A complete response with a short text/plain body that closes the connection.
std::string httpErrorReply(int status, std::string_view text);

// Why a request failed, as far as a client can be told.
enum class FailureCause : uint8_t {
    General,
    HostUnreachable,  // the name cannot be resolved, or no route to the host
    Refused,          // the target refused the connection
    TimedOut,         // the target did not answer in time
};
FailureCause failureCauseOfConnectError(int error);

// The failure a request ended with.
struct RequestFailure {
    std::string text;  // the ERROR event's text
    FailureCause cause = FailureCause::General;
    int httpStatus = 0;      // overrides the status an HTTP client gets (414, 431)
    uint8_t socks5Code = 0;  // overrides the SOCKS5 reply code (7, 8)
};

// The reply a client of the protocol gets for the failure; empty for a protocol without
// one. A SOCKS5 client's greeting must have been answered before.
std::string failureReply(uint8_t clientProtocol, const RequestFailure& failure);

}  // namespace orq::engine
