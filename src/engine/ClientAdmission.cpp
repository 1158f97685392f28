#include "engine/ClientAdmission.h"

#include <arpa/inet.h>

#include "core/Settings.h"
#include "engine/net/Resolve.h"
#include "engine/net/SocketAddress.h"

namespace orq::engine {

bool clientAdmitted(const Settings& s, const std::string& clientAddress) {
    if (!s.acceptLocalOnly.load()) return true;
    // An IPv4 address in IPv6 form is judged as the IPv4 address it is.
    SocketAddress parsed;
    const std::string text =
        SocketAddress::fromText(clientAddress, 0, parsed) ? parsed.hostText() : clientAddress;
    if (parsed.isIPv6()) {
        // Loopback is always this machine, also before the local addresses are known.
        return text == "::1" || s.localIpv6Addresses.contains(text);
    }
    uint32_t address = 0;
    if (dottedToNetwork(text, address) && (ntohl(address) >> 24) == 127) return true;
    return s.allLocalAddresses.contains(text);
}

}  // namespace orq::engine
