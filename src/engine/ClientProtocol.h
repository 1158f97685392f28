#pragma once
// The client protocols of the local server, recognised from a connection's first bytes, and
// the parsers of their targets. All are plain functions over a byte range that check every
// length before reading.

#include <cstdint>
#include <string>
#include <string_view>

namespace orq::engine {

enum ClientProtocol : uint8_t {
    kProtoNone = 0,
    kProtoHttp = 1,
    kProtoHttps = 2,
    kProtoSocks4 = 4,
    kProtoSocks4a = 8,
    kProtoSocks5 = 16,
    kProtoSocks5Auth = 32,
    kProtoSocks5Either = 48,  // offers both methods; never a proxy type
};

// kProtoNone when the bytes match no protocol.
uint8_t recogniseProtocol(std::string_view firstBytes);

struct ParsedTarget {
    std::string text;     // as shown in events: the URL for HTTP, else "host:port"
    std::string host;     // name or dotted address, not yet resolved
    std::string urlHost;  // host part of an HTTP URL
    uint32_t port = 0;
};

// "GET http://host[:port]/path HTTP/1.x": absolute form only.
bool parseHttpTarget(std::string_view request, ParsedTarget& out);
// "CONNECT host:port HTTP/1.x".
bool parseConnectTarget(std::string_view request, ParsedTarget& out);
bool parseSocks4Target(std::string_view request, ParsedTarget& out);
// Host name after the user id (which ends with a zero byte).
bool parseSocks4aTarget(std::string_view request, ParsedTarget& out);

// How many bytes a SOCKS5 request needs in total to be complete: 0 while even that cannot
// be told yet, -1 when it can never be parsed (unknown address type).
int socks5RequestLength(std::string_view request);
// CONNECT request with address type 1 (IPv4) or 3 (name); any other type fails.
bool parseSocks5Request(std::string_view request, ParsedTarget& out);

// RFC 1929 sub-negotiation: total length once complete, 0 while incomplete, -1 if malformed.
int socks5AuthLength(std::string_view request);

// Parses leading decimal digits as a TCP port (1 to 65535).
bool parsePort(std::string_view digits, uint32_t& port);

}  // namespace orq::engine
