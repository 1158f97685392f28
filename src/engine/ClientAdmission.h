#pragma once
// The local-only rule: with "ACCEPT LOCAL REQUESTS ONLY" set, only this machine's own
// addresses (IPv4 or IPv6) are served; loopback (127/8, ::1) always is.

#include <string>

namespace orq {
class Settings;
}

namespace orq::engine {

// The client's address as text (dotted IPv4 or IPv6; an IPv4 address in IPv6 form is judged
// as the IPv4 address it is).
bool clientAdmitted(const Settings& settings, const std::string& clientAddress);

}  // namespace orq::engine
