#pragma once
// Small address helpers many parts share: the private address rule, the local address
// refresh, host resolution, digit grouping and the system name.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orq {

class Settings;

// Strict dotted IPv4 text: four decimal numbers 0 to 255, nothing else. The number is
// a*2^24 + b*2^16 + c*2^8 + d.
bool parseIpv4(std::string_view text, uint32_t& address);

// 127.0.0.1 (only that loopback address), 10/8, 172.16/12 and 192.168/16 are private.
bool isPrivateAddress(uint32_t address);
// True for a dotted IPv4 text outside the private ranges; false for private or unreadable text.
bool isPublicAddress(std::string_view text);

// Rebuilds the local address lists and the tunnel address text of the settings from the
// source (by default this computer's interfaces). The list of all local addresses always
// begins with 127.0.0.1, also when the source fails (then false, the public list empty). The
// IPv6 addresses of the interfaces (always ::1 among them) are refreshed with them.
using AddressSource = std::function<bool(std::vector<std::string>&)>;
bool refreshLocalAddresses(Settings& settings, const AddressSource& source = {});

// True when some network other than loopback is up.
bool internetConnectionState();

// "1234567" with size 3 -> "1 234 567".
std::string groupDigits(std::string_view text, size_t groupSize);

// The system name the browser identity page offers by default.
std::string currentSystemName();

}  // namespace orq
