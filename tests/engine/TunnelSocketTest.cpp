#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <thread>
#include <vector>

#include "FakePeer.h"
#include "core/Settings.h"
#include "engine/net/TunnelSocket.h"

using namespace orq::engine;
using orq::test::bytesOf;
using orq::test::closePeer;
using orq::test::FakePeer;
using orq::test::readBytes;
using orq::test::writeBytes;

namespace {

class TunnelSocketTest : public testing::Test {
protected:
    TunnelSocketTest() { settings.chainTimeout = 2; }
    // Runs one handshake against a scripted peer; returns its result and what the peer read.
    bool run(FakePeer& peer, uint16_t type, const std::string& host = "127.0.0.1",
             uint32_t port = 8080, const std::string& login = "", const std::string& pw = "") {
        TunnelSocket s(&settings);
        EXPECT_TRUE(s.connect("127.0.0.1", peer.port()));
        const bool ok = s.hopHandshake(host, port, type, login, pw);
        if (!after.empty()) {
            ByteBuffer b;
            tunnelBytes.clear();
            while (tunnelBytes.size() < after.size() && s.timedReceive(b) > 0) {
                tunnelBytes.append(b.view());
            }
        }
        s.close();
        peerRead = peer.received();
        return ok;
    }
    orq::Settings settings;
    std::string peerRead;
    std::string after;  // bytes the peer sends after its reply: must reach the tunnel whole
    std::string tunnelBytes;
};

const std::string kSocks5Ok = bytesOf({5, 0, 0, 1, 10, 0, 0, 1, 0x1f, 0x90});

}  // namespace

TEST_F(TunnelSocketTest, HttpConnectNeedsTheExactReasonPhrase) {
    struct Case {
        std::vector<std::string> pieces;
        bool ok;
    };
    const Case cases[] = {
        {{"HTTP/1.0 200 Connection established\r\n\r\n"}, true},
        {{"HTTP/1.1 200 Connection established\r\nProxy-agent: x\r\n\r\n"}, true},
        {{"HTTP/1.1 200 ", "Connection estab", "lished\r\n", "\r\n"}, true},
        {{"HTTP/1.1 200 OK\r\n\r\n"}, false},
        {{"HTTP/1.1 200 connection established\r\n\r\n"}, false},
        {{"HTTP/1.1 403 Forbidden\r\n\r\n"}, false},
        {{}, false},  // closes without a word
    };
    for (const auto& c : cases) {
        std::vector<orq::test::PeerStep> steps = {readBytes(36)};
        for (const auto& p : c.pieces) steps.push_back(writeBytes(p));
        if (c.pieces.empty()) steps.push_back(closePeer());
        FakePeer peer(steps);
        EXPECT_EQ(run(peer, 2, "example.com", 443), c.ok) << testing::PrintToString(c.pieces);
        EXPECT_EQ(peerRead, "CONNECT example.com:443 HTTP/1.0\r\n\r\n");
    }
}

TEST_F(TunnelSocketTest, NoReplyByteIsLeftInTheTunnel) {
    after = "first bytes of the tunnel";
    {
        FakePeer peer(
            {readBytes(36), writeBytes("HTTP/1.0 200 Connection established\r\n\r\n" + after)});
        EXPECT_TRUE(run(peer, 2, "example.com", 443));
        EXPECT_EQ(tunnelBytes, after);
    }
    {
        FakePeer peer({readBytes(9), writeBytes(bytesOf({0, 0x5a, 1, 2, 3, 4, 5, 6}) + after)});
        EXPECT_TRUE(run(peer, 4));
        EXPECT_EQ(tunnelBytes, after);
    }
    {
        // A bound address given as a name is read whole, whatever its length.
        const std::string reply = bytesOf({5, 0, 0, 3, 4}) + "host" + bytesOf({0, 80});
        FakePeer peer(
            {readBytes(3), writeBytes(bytesOf({5, 0})), readBytes(10), writeBytes(reply + after)});
        EXPECT_TRUE(run(peer, 16));
        EXPECT_EQ(tunnelBytes, after);
    }
}

TEST_F(TunnelSocketTest, Socks4Replies) {
    const std::string request = bytesOf({4, 1, 0x1f, 0x90, 127, 0, 0, 1, 0});
    struct Case {
        std::vector<std::string> pieces;
        bool ok;
    };
    const Case cases[] = {
        {{bytesOf({0, 0x5a, 9, 9, 9, 9, 9, 9})}, true},
        {{bytesOf({0}), bytesOf({0x5a, 1, 2}), bytesOf({3, 4, 5, 6})}, true},
        {{bytesOf({0, 0x5b, 0, 0, 0, 0, 0, 0})}, false},
        {{bytesOf({0})}, false},  // one byte, then the peer closes
    };
    for (const auto& c : cases) {
        std::vector<orq::test::PeerStep> steps = {readBytes(9)};
        for (const auto& p : c.pieces) steps.push_back(writeBytes(p));
        steps.push_back(closePeer());
        FakePeer peer(steps);
        EXPECT_EQ(run(peer, 4), c.ok);
        EXPECT_EQ(peerRead, request);
    }
}

TEST_F(TunnelSocketTest, Socks4aSendsTheNameUnresolved) {
    FakePeer peer({readBytes(9 + 17), writeBytes(bytesOf({0, 0x5a, 0, 0, 0, 0, 0, 0}))});
    EXPECT_TRUE(run(peer, 8, "no-such-host.test", 80));
    EXPECT_EQ(peerRead, bytesOf({4, 1, 0, 80, 0, 0, 0, 1, 0}) + "no-such-host.test" + '\0');
}

TEST_F(TunnelSocketTest, UnresolvableTargetFailsSocks4AndSocks5BeforeSending) {
    for (uint16_t type : {4, 16}) {
        FakePeer peer({writeBytes(type == 16 ? bytesOf({5, 0}) : std::string())});
        EXPECT_FALSE(run(peer, type, "no-such-host.invalid", 80));
        // SOCKS5 sends its greeting first; the CONNECT never leaves.
        EXPECT_EQ(peerRead, type == 16 ? bytesOf({5, 1, 0}) : std::string());
    }
}

TEST_F(TunnelSocketTest, Socks5GreetingAndConnect) {
    {
        FakePeer peer(
            {readBytes(3), writeBytes(bytesOf({5, 0})), readBytes(10), writeBytes(kSocks5Ok)});
        EXPECT_TRUE(run(peer, 16, "10.1.2.3", 443));
        EXPECT_EQ(peerRead, bytesOf({5, 1, 0, 5, 1, 0, 1, 10, 1, 2, 3, 1, 0xbb}));
    }
    {
        // Every byte of the replies arriving on its own.
        std::vector<orq::test::PeerStep> steps = {readBytes(3), writeBytes(bytesOf({5})),
                                                  writeBytes(bytesOf({0})), readBytes(10)};
        for (char ch : kSocks5Ok) steps.push_back(writeBytes(std::string(1, ch)));
        FakePeer peer(steps);
        EXPECT_TRUE(run(peer, 16));
    }
    for (uint16_t type : {16, 32}) {
        FakePeer peer({readBytes(3), writeBytes(bytesOf({5, 0xff})), closePeer()});
        EXPECT_FALSE(run(peer, type, "127.0.0.1", 80, "u", "p")) << type;
    }
    {
        FakePeer peer({readBytes(3), writeBytes(bytesOf({5, 0})), readBytes(10),
                       writeBytes(bytesOf({5, 5, 0, 1, 0, 0, 0, 0, 0, 0}))});
        EXPECT_FALSE(run(peer, 16));  // connection refused by the proxy
    }
}

TEST_F(TunnelSocketTest, Socks5UserPasswordSubnegotiation) {
    const std::string login(300, 'L');
    FakePeer peer({readBytes(3), writeBytes(bytesOf({5, 2})), readBytes(1 + 1 + 44 + 1 + 2),
                   writeBytes(bytesOf({1, 0})), readBytes(10), writeBytes(kSocks5Ok)});
    EXPECT_TRUE(run(peer, 32, "127.0.0.1", 80, login, "pw"));
    // The length byte is 300 modulo 256 and exactly that many bytes follow.
    EXPECT_EQ(peerRead.substr(3, 2 + 44 + 1 + 2),
              bytesOf({1, 44}) + std::string(44, 'L') + bytesOf({2}) + "pw");

    FakePeer refused({readBytes(3), writeBytes(bytesOf({5, 2})), readBytes(5),
                      writeBytes(bytesOf({1, 1})), closePeer()});
    EXPECT_FALSE(run(refused, 32, "127.0.0.1", 80, "u", "p"));

    FakePeer noAuth({readBytes(3), writeBytes(bytesOf({5, 0})), closePeer()});
    EXPECT_FALSE(run(noAuth, 32, "127.0.0.1", 80, "u", "p"));
}

TEST_F(TunnelSocketTest, OtherTypesFail) {
    for (uint16_t type : {0, 1, 64, 48}) {
        FakePeer peer({});
        EXPECT_FALSE(run(peer, type));
        EXPECT_EQ(peerRead, "");
    }
}

TEST_F(TunnelSocketTest, TimedReceiveGivesUpOnSilenceAndOnCancel) {
    settings.chainTimeout = 1;
    FakePeer peer({readBytes(1)});
    TunnelSocket s(&settings);
    ASSERT_TRUE(s.connect("127.0.0.1", peer.port()));
    ByteBuffer b;
    b.appendText("stale");
    EXPECT_EQ(s.timedReceive(b), -1);
    EXPECT_EQ(b.length(), 0);
    // Silence is told apart from a refusal: the chain walk counts it as the peer's failure.
    EXPECT_TRUE(s.timedOut());

    settings.chainTimeout = 3600;
    std::thread canceller([&] { s.cancel = 1; });
    EXPECT_EQ(s.timedReceive(b), -1);
    canceller.join();
    EXPECT_FALSE(s.timedOut());
    s.close();
}

// A host that drops the connection attempt (here: a listener whose queue is full) fails the
// connect after the time-out instead of the platform's minutes of retries.
TEST_F(TunnelSocketTest, ConnectGivesUpAfterTheTimeOut) {
    settings.chainTimeout = 1;
    uint16_t port = 0;
    const int listener = orq::test::bindLoopback(port);
    ASSERT_EQ(::listen(listener, 0), 0);
    // Fill the queue; whatever the kernel still lets in is taken by these.
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        fillers.push_back(fd);
    }
    TunnelSocket s(&settings);
    EXPECT_FALSE(s.connect("127.0.0.1", port));
    EXPECT_TRUE(s.timedOut());
    for (const int fd : fillers) ::close(fd);
    ::close(listener);
}

// Hops name an IPv6 target in their own way; SOCKS4 has no room for one and fails unsent.
TEST_F(TunnelSocketTest, Ipv6TargetsInHopRequests) {
    {
        FakePeer peer(
            {readBytes(3), writeBytes(bytesOf({5, 0})), readBytes(22), writeBytes(kSocks5Ok)});
        EXPECT_TRUE(run(peer, 16, "::1", 443));
        EXPECT_EQ(peerRead,
                  bytesOf({5, 1, 0, 5, 1, 0, 4}) + std::string(15, '\0') + bytesOf({1, 1, 0xbb}));
    }
    {
        const std::string line = "CONNECT [fd00::2]:443 HTTP/1.0\r\n\r\n";
        FakePeer peer(
            {readBytes(line.size()), writeBytes("HTTP/1.0 200 Connection established\r\n\r\n")});
        EXPECT_TRUE(run(peer, 2, "fd00::2", 443));
        EXPECT_EQ(peerRead, line);
    }
    for (uint16_t type : {4, 8}) {
        FakePeer peer({closePeer()});
        EXPECT_FALSE(run(peer, type, "::1", 80)) << type;
        EXPECT_EQ(peerRead, "") << type;
    }
}

// Every address is tried: one that refuses or stays silent (a listener whose queue is full)
// gives way to the next, which is connected to.
TEST_F(TunnelSocketTest, ConnectTriesEveryAddress) {
    settings.chainTimeout = 5;
    uint16_t silentPort = 0;
    const int silent = orq::test::bindLoopback(silentPort);
    ASSERT_EQ(::listen(silent, 0), 0);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(silentPort);
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        fillers.push_back(fd);
    }
    uint16_t closedPort = 0;
    ::close(orq::test::bindLoopback(closedPort, false));
    FakePeer good({closePeer()});
    auto address = [](uint16_t port) {
        SocketAddress a;
        EXPECT_TRUE(SocketAddress::fromText("127.0.0.1", port, a));
        return a;
    };
    for (const uint16_t first : {closedPort, silentPort}) {
        TunnelSocket s(&settings);
        ASSERT_TRUE(s.connect({address(first), address(good.port())}, 5000)) << first;
        EXPECT_EQ(s.peerAddress().port(), good.port());
    }
    TunnelSocket s(&settings);
    EXPECT_FALSE(s.connect({address(closedPort), address(closedPort)}, 5000));
    EXPECT_EQ(s.connectError, ECONNREFUSED);
    EXPECT_FALSE(s.connect(std::vector<SocketAddress>{}, 5000));
    EXPECT_EQ(s.connectError, EHOSTUNREACH);
    for (const int fd : fillers) ::close(fd);
    ::close(silent);
}

TEST_F(TunnelSocketTest, TimedReceiveReportsClose) {
    FakePeer peer({writeBytes("hi"), closePeer()});
    TunnelSocket s(&settings);
    ASSERT_TRUE(s.connect("127.0.0.1", peer.port()));
    ByteBuffer b;
    std::string got;
    int r;
    while ((r = s.timedReceive(b)) > 0) got.append(b.view());
    EXPECT_EQ(got, "hi");
    EXPECT_EQ(r, 0);
    EXPECT_FALSE(s.timedOut());
}

TEST_F(TunnelSocketTest, ConnectToTargetGoesThroughTheTunnelOfTheSettings) {
    FakePeer tunnel({readBytes(3), writeBytes(bytesOf({5, 2})), readBytes(2 + 2 + 1 + 2),
                     writeBytes(bytesOf({1, 0})), readBytes(10), writeBytes(kSocks5Ok),
                     writeBytes("through")});
    settings.useProxyTunnel = 1;
    settings.tunnelHost = "127.0.0.1";
    settings.tunnelPort = tunnel.port();
    settings.tunnelType = 32;
    settings.tunnelLogin = "me";
    settings.tunnelPassword = "pw";
    TunnelSocket s(&settings, "10.9.8.7", 8000);
    ASSERT_TRUE(s.connectToTarget());
    ByteBuffer b;
    EXPECT_GT(s.timedReceive(b), 0);
    EXPECT_EQ(b.view(), "through");
    s.close();
    EXPECT_EQ(tunnel.received(), bytesOf({5, 1, 2, 1, 2}) + "me" + bytesOf({2}) + "pw" +
                                     bytesOf({5, 1, 0, 1, 10, 9, 8, 7, 0x1f, 0x40}));

    // Without the tunnel the socket goes straight to its target.
    FakePeer target({writeBytes("direct")});
    settings.useProxyTunnel = 0;
    TunnelSocket d(&settings, "127.0.0.1", target.port());
    ASSERT_TRUE(d.connectToTarget());
    EXPECT_GT(d.timedReceive(b), 0);
    EXPECT_EQ(b.view(), "direct");
}
