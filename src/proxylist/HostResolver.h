#pragma once
// Host names in imported lists become addresses before they go into the proxy list: the list
// keeps addresses, and its duplicate test and filters compare them.

#include <functional>
#include <optional>
#include <string>

namespace orq {

// The IPv4 address of a name as dotted text; nullopt when it does not resolve.
using HostResolver = std::function<std::optional<std::string>(const std::string& name)>;

// The system's resolver (getaddrinfo, IPv4).
std::optional<std::string> resolveIpv4(const std::string& name);

}  // namespace orq
