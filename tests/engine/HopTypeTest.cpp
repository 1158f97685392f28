#include <gtest/gtest.h>

#include "core/Records.h"
#include "engine/chain/HopType.h"

namespace orq::engine {
namespace {

// The client's own protocol when the link speaks it, else the first in the rule's order.
TEST(HopTypeTest, Choice) {
    struct Case {
        uint16_t previous;
        uint16_t client;
        uint16_t expected;
    };
    const Case cases[] = {
        {kTypeHttp | kTypeHttps | kTypeSocks5, kTypeHttp, kTypeHttps},
        {kTypeSocks4 | kTypeSocks5, kTypeHttp, kTypeSocks4},
        {kTypeHttp, kTypeHttp, 0},
        {kTypeHttps | kTypeSocks5, kTypeSocks5, kTypeSocks5},
        {kTypeHttps | kTypeSocks4a, kTypeSocks5, kTypeSocks4a},
        {kTypeHttps | kTypeSocks5Auth, kTypeSocks4, kTypeHttps},
        {kTypeSocks5Auth, kTypeSocks5Auth, kTypeSocks5Auth},
        {kTypeCgi, kTypeSocks5, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hopTypeFor(c.previous, c.client), c.expected)
            << c.previous << " for " << c.client;
    }
}

}  // namespace
}  // namespace orq::engine
