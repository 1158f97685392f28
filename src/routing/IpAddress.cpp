#include "routing/IpAddress.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

namespace orq::routing {

IpAddress IpAddress::fromV4(uint32_t hostOrder) {
    IpAddress a;
    a.v4 = true;
    a.bytes[10] = 0xff;
    a.bytes[11] = 0xff;
    a.bytes[12] = uint8_t(hostOrder >> 24);
    a.bytes[13] = uint8_t(hostOrder >> 16);
    a.bytes[14] = uint8_t(hostOrder >> 8);
    a.bytes[15] = uint8_t(hostOrder);
    return a;
}

std::optional<IpAddress> IpAddress::parse(std::string_view text) {
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']')
        text = text.substr(1, text.size() - 2);
    if (text.empty() || text.size() > INET6_ADDRSTRLEN) return std::nullopt;
    char buffer[INET6_ADDRSTRLEN + 1];
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    in_addr v4{};
    if (inet_pton(AF_INET, buffer, &v4) == 1) return fromV4(ntohl(v4.s_addr));
    IpAddress a;
    if (inet_pton(AF_INET6, buffer, a.bytes.data()) != 1) return std::nullopt;
    static constexpr uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    a.v4 = std::memcmp(a.bytes.data(), kMapped, sizeof kMapped) == 0;
    return a;
}

uint32_t IpAddress::v4Value() const {
    return uint32_t(bytes[12]) << 24 | uint32_t(bytes[13]) << 16 | uint32_t(bytes[14]) << 8 |
           bytes[15];
}

std::string IpAddress::text() const {
    char buffer[INET6_ADDRSTRLEN];
    if (v4) {
        in_addr a{htonl(v4Value())};
        inet_ntop(AF_INET, &a, buffer, sizeof buffer);
    } else {
        inet_ntop(AF_INET6, bytes.data(), buffer, sizeof buffer);
    }
    return buffer;
}

IpAddress maskAddress(const IpAddress& address, unsigned bits) {
    IpAddress masked = address;
    unsigned keep = address.v4 ? 96 + std::min(bits, 32u) : std::min(bits, 128u);
    for (unsigned i = 0; i < 16; ++i) {
        unsigned first = i * 8;
        if (first >= keep)
            masked.bytes[i] = 0;
        else if (first + 8 > keep)
            masked.bytes[i] &= uint8_t(0xff << (first + 8 - keep));
    }
    return masked;
}

}  // namespace orq::routing
