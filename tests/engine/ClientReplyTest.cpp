#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "engine/ClientProtocol.h"
#include "engine/ClientReply.h"

using namespace orq::engine;

TEST(ClientReply, FailuresInEachProtocol) {
    struct Case {
        const char* what;
        uint8_t protocol;
        RequestFailure failure;
        std::string reply;
    };
    const std::string text = "UNABLE TO INITIALIZE TUNNEL.";
    const std::string body = text + "\r\n";
    const std::string http502 =
        "HTTP/1.1 502 Bad Gateway\r\nContent-Type: text/plain\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    auto socks5 = [](int code) { return std::string{5, char(code), 0, 1, 0, 0, 0, 0, 0, 0}; };
    const std::vector<Case> cases = {
        {"http", kProtoHttp, {text}, http502},
        {"connect", kProtoHttps, {text}, http502},
        {"http time-out",
         kProtoHttp,
         {text, FailureCause::TimedOut},
         "HTTP/1.1 504 Gateway Timeout\r\nContent-Type: text/plain\r\nContent-Length: " +
             std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body},
        {"http line too long",
         kProtoHttp,
         {"X", FailureCause::General, 414},
         "HTTP/1.1 414 URI Too Long\r\nContent-Type: text/plain\r\nContent-Length: 3\r\n"
         "Connection: close\r\n\r\nX\r\n"},
        {"socks4", kProtoSocks4, {text}, std::string{0, 0x5B, 0, 0, 0, 0, 0, 0}},
        {"socks4a",
         kProtoSocks4a,
         {text, FailureCause::Refused},
         std::string{0, 0x5B, 0, 0, 0, 0, 0, 0}},
        {"socks5 general", kProtoSocks5, {text}, socks5(1)},
        {"socks5 unreachable", kProtoSocks5Auth, {text, FailureCause::HostUnreachable}, socks5(4)},
        {"socks5 refused", kProtoSocks5Either, {text, FailureCause::Refused}, socks5(5)},
        {"socks5 time-out", kProtoSocks5, {text, FailureCause::TimedOut}, socks5(6)},
        {"socks5 command", kProtoSocks5, {text, FailureCause::General, 0, 7}, socks5(7)},
        {"unknown protocol", 0, {text}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(failureReply(c.protocol, c.failure), c.reply) << c.what;

    EXPECT_EQ(failureCauseOfConnectError(ECONNREFUSED), FailureCause::Refused);
    EXPECT_EQ(failureCauseOfConnectError(ETIMEDOUT), FailureCause::TimedOut);
    EXPECT_EQ(failureCauseOfConnectError(ENETUNREACH), FailureCause::HostUnreachable);
    EXPECT_EQ(failureCauseOfConnectError(0), FailureCause::General);
}

TEST(ClientReply, TunnelReplies) {
    EXPECT_EQ(connectEstablishedReply(), "HTTP/1.1 200 Connection established\r\n\r\n");
    const unsigned char address[4] = {127, 0, 0, 1};
    uint32_t loopback = 0;  // network order
    std::memcpy(&loopback, address, 4);
    EXPECT_EQ(socks4Reply(true, loopback, 8080),
              (std::string{0, 0x5A, 0x1F, char(0x90), 127, 0, 0, 1}));
    EXPECT_EQ(socks5Reply(0, loopback, 443),
              (std::string{5, 0, 0, 1, 127, 0, 0, 1, 1, char(0xBB)}));
    // The address a connection reached: IPv6 as address type 4, v4-mapped as IPv4.
    SocketAddress v6;
    ASSERT_TRUE(SocketAddress::fromText("::1", 443, v6));
    const std::string v6Reply =
        std::string{5, 0, 0, 4} + std::string(15, '\0') + std::string{1, 1, char(0xBB)};
    EXPECT_EQ(socks5Reply(0, v6), v6Reply);
    SocketAddress mapped;
    ASSERT_TRUE(SocketAddress::fromText("::ffff:127.0.0.1", 443, mapped));
    EXPECT_EQ(socks5Reply(0, mapped), (std::string{5, 0, 0, 1, 127, 0, 0, 1, 1, char(0xBB)}));
}
