#include "engine/chain/HopType.h"

#include "core/Protocols.h"
#include "core/Records.h"

namespace orq::engine {

uint16_t hopTypeFor(uint16_t previousTypes, uint16_t clientProtocol) {
    static const uint16_t kOnward = onwardTypeBits();
    static constexpr uint16_t kForHttp[] = {kTypeHttps, kTypeSocks4, kTypeSocks4a, kTypeSocks5,
                                            kTypeSocks5Auth};
    static constexpr uint16_t kForOthers[] = {kTypeSocks4, kTypeSocks4a, kTypeSocks5, kTypeHttps,
                                              kTypeSocks5Auth};
    if (clientProtocol != kTypeHttp && (previousTypes & clientProtocol) &&
        (clientProtocol & kOnward) == clientProtocol) {
        return clientProtocol;
    }
    for (uint16_t type : clientProtocol == kTypeHttp ? kForHttp : kForOthers) {
        if (previousTypes & type) return type;
    }
    return 0;
}

}  // namespace orq::engine
