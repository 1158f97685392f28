#pragma once
// The stores' selection of proxies and chains by type, anonymity or state bits.

#include <cstdint>

namespace orq {

// -1 takes every value; any other mask the values sharing a bit with it.
inline bool passesMask(int32_t mask, uint32_t value) {
    return mask == -1 || (static_cast<uint32_t>(mask) & value) != 0;
}

}  // namespace orq
