#pragma once
// The client protocols of the local server, recognised from a connection's first bytes, and
// the parsers of their targets. All are plain functions over a byte range that check every
// length before reading.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/Records.h"

namespace orq::engine {

// A client protocol is the type bit of its row in core/Protocols.h.
enum ClientProtocol : uint8_t {
    kProtoNone = 0,
    kProtoHttp = kTypeHttp,
    kProtoHttps = kTypeHttps,
    kProtoSocks4 = kTypeSocks4,
    kProtoSocks4a = kTypeSocks4a,
    kProtoSocks5 = kTypeSocks5,
    kProtoSocks5Auth = kTypeSocks5Auth,
    kProtoSocks5Either = kTypeSocks5 | kTypeSocks5Auth,  // offers both methods; never a proxy type
};

// kProtoNone when the bytes match no protocol.
uint8_t recogniseProtocol(std::string_view firstBytes);

// How far a client's first message has arrived. Clients split their writes anywhere, and
// optimistic ones send data right behind the message: the message is read whole, and what
// follows it is kept for the tunnel.
enum class FirstMessage : uint8_t {
    Incomplete,   // read more
    Complete,     // `length` bytes make the message (an HTTP head through its blank line)
    Unknown,      // no protocol starts like this
    LineTooLong,  // HTTP: no end of the request line within the limit
    HeadTooLong,  // HTTP: no end of the header block within the limit
};
struct FirstMessageScan {
    FirstMessage state = FirstMessage::Incomplete;
    size_t length = 0;
};
// `limit`: the most bytes an HTTP head or a SOCKS4 user id and name may take.
FirstMessageScan scanFirstMessage(std::string_view bytes, size_t limit);

// False for an empty name or one holding a byte no host name has (controls, blanks, the
// zero byte): such a name would be cut short or read differently further on.
bool isPlausibleHostName(std::string_view host);

struct ParsedTarget {
    std::string text;     // as shown in events: the URL for HTTP, else "host:port" ("[v6]:port")
    std::string host;     // name or address (IPv6 without brackets), not yet resolved
    std::string urlHost;  // host part of an HTTP URL
    uint32_t port = 0;
};

// "GET http://host[:port]/path HTTP/1.x": absolute form only; an IPv6 host in brackets.
bool parseHttpTarget(std::string_view request, ParsedTarget& out);
// "CONNECT host:port HTTP/1.x", or "[v6]:port".
bool parseConnectTarget(std::string_view request, ParsedTarget& out);
bool parseSocks4Target(std::string_view request, ParsedTarget& out);
// Host name after the user id (which ends with a zero byte).
bool parseSocks4aTarget(std::string_view request, ParsedTarget& out);

// How many bytes a SOCKS5 request needs in total to be complete: 0 while even that cannot
// be told yet, -1 when it can never be parsed (not version 5, unknown address type).
int socks5RequestLength(std::string_view request);

// SOCKS5 reply codes the agent gives.
enum Socks5Reply : uint8_t {
    kSocks5Succeeded = 0,
    kSocks5GeneralFailure = 1,
    kSocks5HostUnreachable = 4,
    kSocks5ConnectionRefused = 5,
    kSocks5TtlExpired = 6,
    kSocks5CommandNotSupported = 7,
    kSocks5AddressTypeNotSupported = 8,
};
// Why a complete SOCKS5 request cannot be served: kSocks5Succeeded when it can (a CONNECT
// for an IPv4 or IPv6 address or a plausible name), else the reply code to give.
uint8_t socks5RequestRefusal(std::string_view request);
// CONNECT request with address type 1 (IPv4), 3 (name) or 4 (IPv6, shown as text; an IPv4
// address in IPv6 form as that IPv4 address); any other request fails.
bool parseSocks5Request(std::string_view request, ParsedTarget& out);

// RFC 1929 sub-negotiation: total length once complete, 0 while incomplete, -1 if malformed.
int socks5AuthLength(std::string_view request);

// Parses leading decimal digits as a TCP port (1 to 65535).
bool parsePort(std::string_view digits, uint32_t& port);

}  // namespace orq::engine
