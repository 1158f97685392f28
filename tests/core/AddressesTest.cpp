#include <gtest/gtest.h>

#include "core/Addresses.h"
#include "core/Settings.h"

namespace orq {
namespace {

TEST(Addresses, PrivateAddressRule) {
    const std::pair<const char*, bool> cases[] = {
        {"127.0.0.1", false},
        {"127.0.0.2", true},
        {"10.0.0.0", false},
        {"10.255.255.255", false},
        {"11.0.0.0", true},
        {"172.15.255.255", true},
        {"172.16.0.0", false},
        {"172.31.255.255", false},
        {"172.32.0.1", true},
        {"192.168.0.0", false},
        {"192.168.255.255", false},
        {"192.169.0.0", true},
        {"8.8.8.8", true},
        {"0.0.0.0", true},
        // Texts that are not four numbers are never public.
        {"", false},
        {"1.2.3", false},
        {"1.2.3.4.5", false},
        {"256.1.1.1", false},
        {"1.2.3.4 ", false},
        {"a.b.c.d", false},
        {"-1.2.3.4", false},
        {"1..3.4", false},
    };
    for (auto [text, isPublic] : cases) EXPECT_EQ(isPublicAddress(text), isPublic) << text;
}

TEST(Addresses, RefreshBuildsBothListsAndTheTunnelAddress) {
    Settings s;
    s.useProxyTunnel = 1;
    s.tunnelHost = "203.0.113.7";
    auto source = [](std::vector<std::string>& out) {
        out = {"127.0.0.1", "192.168.1.4", "198.51.100.2", "192.168.1.4", "10.1.1.1"};
        return true;
    };
    ASSERT_TRUE(refreshLocalAddresses(s, source));
    EXPECT_EQ(s.allLocalAddresses.get(),
              (std::vector<std::string>{"127.0.0.1", "192.168.1.4", "198.51.100.2", "10.1.1.1"}));
    EXPECT_EQ(s.publicLocalAddresses.get(), std::vector<std::string>{"198.51.100.2"});
    EXPECT_EQ(s.tunnelAddress.get(), "203.0.113.7");

    // A private tunnel host, or the tunnel off, leaves the tunnel address empty.
    s.tunnelHost = "192.168.5.5";
    ASSERT_TRUE(refreshLocalAddresses(s, source));
    EXPECT_EQ(s.tunnelAddress.get(), "");
    s.tunnelHost = "203.0.113.7";
    s.useProxyTunnel = 0;
    ASSERT_TRUE(refreshLocalAddresses(s, source));
    EXPECT_EQ(s.tunnelAddress.get(), "");
}

TEST(Addresses, LoopbackAndOnePrivateAddress) {
    Settings s;
    ASSERT_TRUE(refreshLocalAddresses(s, [](std::vector<std::string>& out) {
        out = {"127.0.0.1", "192.168.7.7"};
        return true;
    }));
    EXPECT_EQ(s.allLocalAddresses.get(), (std::vector<std::string>{"127.0.0.1", "192.168.7.7"}));
    EXPECT_TRUE(s.publicLocalAddresses.get().empty());
}

TEST(Addresses, LoopbackIsLocalBeforeAndAfterAFailedRefresh) {
    Settings s;
    EXPECT_TRUE(s.allLocalAddresses.contains("127.0.0.1"));
    s.publicLocalAddresses.set({"198.51.100.2"});
    s.tunnelAddress = "203.0.113.7";
    EXPECT_FALSE(refreshLocalAddresses(s, [](std::vector<std::string>&) { return false; }));
    EXPECT_EQ(s.allLocalAddresses.get(), std::vector<std::string>{"127.0.0.1"});
    EXPECT_TRUE(s.publicLocalAddresses.get().empty());
    EXPECT_EQ(s.tunnelAddress.get(), "");
}

TEST(Addresses, RefreshFromThisComputer) {
    Settings s;
    refreshLocalAddresses(s);
    auto all = s.allLocalAddresses.get();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all[0], "127.0.0.1");
    EXPECT_EQ(std::count(all.begin(), all.end(), "127.0.0.1"), 1);
}

TEST(Addresses, GroupDigits) {
    const struct {
        const char* text;
        size_t size;
        const char* grouped;
    } cases[] = {
        {"", 3, ""},
        {"1", 3, "1"},
        {"123", 3, "123"},
        {"1234", 3, "1 234"},
        {"123456", 3, "123 456"},
        {"1234567", 3, "1 234 567"},
        {"12345", 2, "1 23 45"},
        {"123", 0, "123"},
    };
    for (const auto& c : cases) EXPECT_EQ(groupDigits(c.text, c.size), c.grouped) << c.text;
}

TEST(Addresses, SystemName) {
    EXPECT_EQ(currentSystemName(), "LINUX");
}

}  // namespace
}  // namespace orq
