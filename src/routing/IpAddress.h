#pragma once
// An IPv4 or IPv6 address as routing rules compare it: sixteen bytes in network order, IPv4
// kept in its IPv4-mapped form (::ffff:a.b.c.d) so that one prefix rule of either family can be
// tested with the same byte compare.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orq::routing {

struct IpAddress {
    std::array<uint8_t, 16> bytes{};
    bool v4 = false;

    static IpAddress fromV4(uint32_t hostOrder);
    // Dotted IPv4 or IPv6 text (with or without the brackets of a URL); nothing else.
    static std::optional<IpAddress> parse(std::string_view text);
    // The IPv4 address in host order (only meaningful when v4).
    uint32_t v4Value() const;
    // "192.168.1.2" or "2001:db8::1".
    std::string text() const;

    bool operator==(const IpAddress&) const = default;
};

// The address with every bit past the first `bits` of its own family cleared.
IpAddress maskAddress(const IpAddress& address, unsigned bits);

}  // namespace orq::routing
