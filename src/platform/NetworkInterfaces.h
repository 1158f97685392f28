#pragma once
// This computer's own IPv4 and IPv6 addresses and whether it has a network to reach the
// Internet by.

#include <string>
#include <vector>

namespace orq::platform {

// Dotted IPv4 addresses of the interfaces that are up, in interface order (loopback
// included). False when the interfaces cannot be listed.
bool localIpv4Addresses(std::vector<std::string>& out);

// IPv6 addresses of the interfaces that are up, as text without a zone ("::1", "fe80::1"),
// in interface order. False when the interfaces cannot be listed.
bool localIpv6Addresses(std::vector<std::string>& out);

// True when an interface other than loopback is up with an IPv4 address.
bool internetConnected();

}  // namespace orq::platform
