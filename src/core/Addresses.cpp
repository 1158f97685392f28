#include "Addresses.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>

#include "core/Settings.h"
#include "platform/NetworkInterfaces.h"

namespace orq {

bool parseIpv4(std::string_view text, uint32_t& address) {
    uint32_t result = 0;
    size_t pos = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (pos >= text.size() || text[pos] != '.') return false;
            ++pos;
        }
        size_t start = pos;
        uint32_t value = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 3)
            value = value * 10 + static_cast<uint32_t>(text[pos++] - '0');
        if (pos == start || value > 255) return false;
        result = (result << 8) | value;
    }
    if (pos != text.size()) return false;
    address = result;
    return true;
}

bool isPrivateAddress(uint32_t a) {
    struct Range {
        uint32_t first, last;
    };
    static constexpr Range kRanges[] = {
        {0x7F000001u, 0x7F000001u},
        {0x0A000000u, 0x0AFFFFFFu},
        {0xAC100000u, 0xAC1FFFFFu},
        {0xC0A80000u, 0xC0A8FFFFu},
    };
    return std::any_of(std::begin(kRanges), std::end(kRanges),
                       [a](const Range& r) { return a >= r.first && a <= r.last; });
}

bool isPublicAddress(std::string_view text) {
    uint32_t a = 0;
    return parseIpv4(text, a) && !isPrivateAddress(a);
}

bool refreshLocalAddresses(Settings& settings, const AddressSource& source) {
    std::vector<std::string> found;
    bool ok = source ? source(found) : platform::localIpv4Addresses(found);
    // The loopback address comes first whatever happens: it is always this computer.
    std::vector<std::string> all{"127.0.0.1"};
    std::vector<std::string> publicOnes;
    std::string tunnel;
    if (ok) {
        for (auto& a : found)
            if (std::find(all.begin(), all.end(), a) == all.end()) all.push_back(std::move(a));
        for (const auto& a : all)
            if (isPublicAddress(a)) publicOnes.push_back(a);
        std::string host = settings.tunnelHost.get();
        if (settings.useProxyTunnel.load() && isPublicAddress(host)) tunnel = host;
    }
    settings.allLocalAddresses.set(std::move(all));
    // The IPv6 ones only serve the local-only rule: the lists above, which pages and the
    // tooltip show, stay IPv4 as the proxy list is.
    std::vector<std::string> v6{"::1"};
    std::vector<std::string> foundV6;
    if (platform::localIpv6Addresses(foundV6)) {
        for (auto& a : foundV6)
            if (std::find(v6.begin(), v6.end(), a) == v6.end()) v6.push_back(std::move(a));
    }
    settings.localIpv6Addresses.set(std::move(v6));
    settings.publicLocalAddresses.set(std::move(publicOnes));
    settings.tunnelAddress = std::move(tunnel);
    return ok;
}

bool internetConnectionState() {
    return platform::internetConnected();
}

std::string groupDigits(std::string_view text, size_t groupSize) {
    if (groupSize == 0) return std::string(text);
    std::string out;
    out.reserve(text.size() + text.size() / groupSize);
    for (size_t i = 0; i < text.size(); ++i) {
        size_t fromRight = text.size() - i;
        if (i > 0 && fromRight % groupSize == 0) out += ' ';
        out += text[i];
    }
    return out;
}

std::string currentSystemName() {
    return "LINUX";
}

}  // namespace orq
