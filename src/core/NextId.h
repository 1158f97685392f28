#pragma once
// The id rule of the proxy list and the chain store: a new record gets one more than the
// highest id present (1 when there is none).

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace orq {

// One more than `highest`. When `highest` is already the largest id there is (only a damaged
// or hand-made file gets there), the lowest positive id not in `used` instead, so the count
// never wraps to a negative or duplicate id.
inline int32_t nextIdAfter(int32_t highest, std::vector<int32_t> used) {
    if (highest < std::numeric_limits<int32_t>::max()) return std::max(highest, 0) + 1;
    std::sort(used.begin(), used.end());
    int32_t candidate = 1;
    for (int32_t id : used) {
        if (id < candidate) continue;
        if (id > candidate) break;
        ++candidate;
    }
    return candidate;
}

}  // namespace orq
