#pragma once
// Name resolution shared by the request parser, the direct connects and the hop handshakes.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/net/SocketAddress.h"

namespace orq::engine {

// True when the text is a dotted IPv4 address (four decimal numbers).
bool isDottedIPv4(const std::string& host);
// A dotted address, an IPv6 address, or a name made of letters, digits, '-', '_' and '.' of
// at most 255 characters: what may be passed on to a proxy to look up.
bool isPlausibleHostName(const std::string& host);
// A dotted address is returned unchanged; a name is resolved and its first IPv4 address
// written as dotted text. False when the name cannot be resolved.
bool resolveToDotted(const std::string& host, std::string& dotted);
// A numeric host (IPv4 or IPv6) is returned unchanged; a name is resolved and its first
// address, IPv4 or IPv6 as the resolver orders them, written as text. False when the name
// cannot be resolved.
bool resolveToAddress(const std::string& host, std::string& address);
// Every address of the host (itself when it is numeric) with the port, ordered for
// connection attempts as RFC 8305 asks: the resolver's first address first, then the two
// families taking turns. Empty when the name cannot be resolved.
std::vector<SocketAddress> resolveAddresses(const std::string& host, uint32_t port);
// The 32-bit address in network byte order for a dotted text; false when not dotted.
bool dottedToNetwork(const std::string& dotted, uint32_t& address);
std::string networkToDotted(uint32_t address);

}  // namespace orq::engine
