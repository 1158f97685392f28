#include <gtest/gtest.h>

#include <set>

#include "core/Protocols.h"
#include "core/Records.h"
#include "core/Settings.h"

namespace orq {
namespace {

// The rows are read by position (traffic rows, check boxes, list items) and by bit.
TEST(Protocols, RowsInBitOrderWithTheirOwnRowsAndSwitches) {
    Settings settings;
    std::set<const void*> switches, flags;
    for (size_t i = 0; i < kProtocolCount; ++i) {
        const ProtocolInfo& p = protocols()[i];
        EXPECT_EQ(p.bit, 1u << i) << p.name;
        EXPECT_EQ(p.trafficRow, i) << p.name;
        EXPECT_EQ(protocolOf(p.bit), &p) << p.name;
        EXPECT_TRUE(switches.insert(&(settings.*p.serverSwitch)).second) << p.name;
        EXPECT_TRUE(flags.insert(&(settings.*p.checkFlag)).second) << p.name;
        EXPECT_EQ(chainTypeList(uint8_t(p.bit)), p.name);
    }
    EXPECT_EQ(kTrafficTotal, kProtocolCount);
}

TEST(Protocols, LookupAndBitSets) {
    for (uint32_t bit : {0u, 3u, 48u, 64u, 128u, 0x10000u + 1u})
        EXPECT_EQ(protocolOf(bit), nullptr) << bit;
    EXPECT_EQ(onwardTypeBits(),
              kTypeHttps | kTypeSocks4 | kTypeSocks4a | kTypeSocks5 | kTypeSocks5Auth);
    EXPECT_EQ(allProtocolBits(), 63);
    EXPECT_EQ(protocolOf(kTypeHttp)->handshake, Handshake::None);
    EXPECT_EQ(protocolOf(kTypeSocks5Auth)->handshake, Handshake::Socks5Auth);
}

TEST(Protocols, SwitchesPointAtTheirSettings) {
    Settings s;
    s.runSocks4aServer = 1;
    s.checkSocks5Auth = 1;
    EXPECT_EQ((s.*protocolOf(kTypeSocks4a)->serverSwitch).load(), 1);
    EXPECT_EQ((s.*protocolOf(kTypeSocks4)->serverSwitch).load(), 0);
    EXPECT_EQ((s.*protocolOf(kTypeSocks5Auth)->checkFlag).load(), 1);
    EXPECT_EQ((s.*protocolOf(kTypeSocks5)->checkFlag).load(), 0);
}

}  // namespace
}  // namespace orq
