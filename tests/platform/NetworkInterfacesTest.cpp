#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/NetworkInterfaces.h"

using namespace orq::platform;

namespace {

TEST(NetworkInterfaces, ListsUpInterfacesAsDottedText) {
    std::vector<std::string> addresses;
    ASSERT_TRUE(localIpv4Addresses(addresses));
    // The loopback interface is up on any machine that runs these tests.
    EXPECT_NE(std::find(addresses.begin(), addresses.end(), "127.0.0.1"), addresses.end());
    for (const auto& a : addresses) {
        in_addr parsed{};
        EXPECT_EQ(::inet_pton(AF_INET, a.c_str(), &parsed), 1) << a;
    }
    // Connected exactly when some address is not loopback.
    bool other = std::any_of(addresses.begin(), addresses.end(),
                             [](const std::string& a) { return a.rfind("127.", 0) != 0; });
    EXPECT_EQ(internetConnected(), other);
}

}  // namespace
