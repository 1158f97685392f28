// The relay loops on real loopback connections: bytes both ways (small ones copied, bulk ones
// spliced), counted; a half-close passed on while the other way goes on; a reset after a
// half-close, a stop from another thread and the pieces of a plain HTTP request.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>

#include "engine/net/RelayLoops.h"
#include "engine/net/TunnelRelay.h"

namespace orq::engine {
namespace {

using namespace std::chrono_literals;

// Two ends of one loopback TCP connection.
struct Connection {
    int near = -1;  // the test's end
    int far = -1;   // the relay's end (non-blocking)
};

Connection connectPair() {
    Connection c;
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        ::close(listener);
        return c;
    }
    c.near = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(c.near, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) {
        c.far = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    }
    ::close(listener);
    return c;
}

class RecordingOwner : public TunnelRelay::Owner {
public:
    void countSent(uint32_t n) override { sent += n; }
    void countReceived(uint32_t n) override { received += n; }
    void relayEnded() override {
        ++endings;
        ended.set_value();
    }

    std::atomic<uint64_t> sent{0};
    std::atomic<uint64_t> received{0};
    std::atomic<int> endings{0};
    std::promise<void> ended;
};

void sendAll(int fd, const std::string& bytes) {
    size_t off = 0;
    while (off < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
        ASSERT_GT(n, 0);
        off += static_cast<size_t>(n);
    }
}

// Reads until `want` bytes came, the peer closed, or 20 s passed.
std::string readSome(int fd, size_t want) {
    std::string got;
    char buffer[65536];
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (got.size() < want && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0) continue;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        got.append(buffer, static_cast<size_t>(n));
    }
    return got;
}

// True once the peer has closed (or reset) its end within 20 s.
bool closedByPeer(int fd) {
    char c;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 20000) <= 0) return false;
    return ::recv(fd, &c, 1, 0) <= 0;
}

std::string pattern(size_t n, char seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i % 61);
    return s;
}

class TunnelRelayTest : public ::testing::Test {
protected:
    void SetUp() override {
        client = connectPair();
        upstream = connectPair();
        ASSERT_GE(client.far, 0);
        ASSERT_GE(upstream.far, 0);
    }
    void TearDown() override {
        for (int fd : {client.near, upstream.near}) {
            if (fd >= 0) ::close(fd);
        }
    }
    std::shared_ptr<TunnelRelay> start(std::unique_ptr<TunnelRelay::Pieces> pieces = nullptr) {
        return TunnelRelay::start(RelayLoops::instance().next(), client.far, upstream.far, owner,
                                  std::move(pieces));
    }
    bool endedInTime() {
        return owner->ended.get_future().wait_for(20s) == std::future_status::ready;
    }

    Connection client;
    Connection upstream;
    std::shared_ptr<RecordingOwner> owner = std::make_shared<RecordingOwner>();
};

TEST_F(TunnelRelayTest, SmallAndBulkBytesGoBothWaysCountedAndHalfClosesPassOn) {
    auto relay = start();
    // Small pieces are copied.
    sendAll(client.near, "hello");
    EXPECT_EQ(readSome(upstream.near, 5), "hello");
    sendAll(upstream.near, "world!");
    EXPECT_EQ(readSome(client.near, 6), "world!");
    // Bulk ones, both ways at once, are spliced once a piece fills the copy buffer.
    const std::string up = pattern(3 << 20, 'a');
    const std::string down = pattern(5 << 20, 'A');
    std::thread writer([&] {
        sendAll(client.near, up);
        // The browser is done sending: the upstream side hears the end...
        ::shutdown(client.near, SHUT_WR);
    });
    std::thread downWriter([&] { sendAll(upstream.near, down); });
    const std::string gotUp = readSome(upstream.near, up.size() + 1);
    writer.join();
    EXPECT_TRUE(gotUp == up) << gotUp.size();
    // ...and still answers afterwards.
    const std::string gotDown = readSome(client.near, down.size());
    downWriter.join();
    EXPECT_TRUE(gotDown == down) << gotDown.size();
    sendAll(upstream.near, "late");
    EXPECT_EQ(readSome(client.near, 4), "late");
    ::shutdown(upstream.near, SHUT_WR);
    ASSERT_TRUE(endedInTime());
    EXPECT_TRUE(closedByPeer(client.near));
    EXPECT_EQ(owner->sent.load(), 5 + up.size());
    EXPECT_EQ(owner->received.load(), 6 + down.size() + 4);
    EXPECT_EQ(owner->endings.load(), 1);
}

TEST_F(TunnelRelayTest, APeerThatGoesAwayAfterItsHalfCloseEndsTheTunnelAtTheNextAnswer) {
    auto relay = start();
    ::shutdown(client.near, SHUT_WR);
    EXPECT_TRUE(closedByPeer(upstream.near));  // the half-close, passed on
    // The browser now resets its connection: what the upstream side says next cannot reach
    // it, and the tunnel ends.
    linger reset{1, 0};
    ::setsockopt(client.near, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(client.near);
    client.near = -1;
    sendAll(upstream.near, "answer");
    ASSERT_TRUE(endedInTime());
    EXPECT_EQ(owner->endings.load(), 1);
}

TEST_F(TunnelRelayTest, StopFromAnotherThreadClosesBothSidesOnce) {
    auto relay = start();
    sendAll(client.near, "x");
    EXPECT_EQ(readSome(upstream.near, 1), "x");
    std::thread([relay] { relay->stop(); }).join();
    ASSERT_TRUE(endedInTime());
    EXPECT_TRUE(closedByPeer(client.near));
    EXPECT_TRUE(closedByPeer(upstream.near));
    relay->stop();  // once more after the end: nothing happens
    EXPECT_EQ(owner->endings.load(), 1);
}

// Lets through the first `admit` bytes from the browser; holds every response piece back
// until the upstream side closes, then gives it all with a mark.
class HoldingPieces : public TunnelRelay::Pieces {
public:
    explicit HoldingPieces(size_t admit) : m_left(admit) {}
    size_t admitFromClient(std::string_view piece) override {
        const size_t n = std::min(m_left, piece.size());
        m_left -= n;
        return n;
    }
    bool takeFromUpstream(std::string& piece) override {
        m_held += piece;
        return false;
    }
    std::string flush() override { return "[" + m_held + "]"; }

private:
    size_t m_left;
    std::string m_held;
};

TEST_F(TunnelRelayTest, PiecesGateTheRequestAndHoldTheResponseUntilTheEnd) {
    auto relay = start(std::make_unique<HoldingPieces>(4));
    sendAll(client.near, "BODYmore request");
    EXPECT_EQ(readSome(upstream.near, 4), "BODY");
    sendAll(upstream.near, "held ");
    sendAll(upstream.near, "answer");
    ::shutdown(upstream.near, SHUT_WR);
    EXPECT_EQ(readSome(client.near, 64), "[held answer]");
    ASSERT_TRUE(endedInTime());
    EXPECT_EQ(owner->sent.load(), 4u);
    EXPECT_EQ(owner->received.load(), 11u);
}

}  // namespace
}  // namespace orq::engine
