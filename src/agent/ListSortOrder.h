#pragma once
// The sort comparisons of the agent's lists: -1, 0 or 1 times `direction` (1 ascending,
// -1 descending). Texts compare in reverse byte order, as the lists have always sorted them.

#include <cstdint>
#include <cstring>
#include <string>

namespace orq::agent {

inline int compareNumbers(uint32_t a, uint32_t b, int direction) {
    if (a < b) return -direction;
    if (a > b) return direction;
    return 0;
}

inline int compareTexts(const std::string& a, const std::string& b, int direction) {
    const int c = std::strcmp(b.c_str(), a.c_str());
    return (c < 0 ? -1 : c > 0 ? 1 : 0) * direction;
}

}  // namespace orq::agent
