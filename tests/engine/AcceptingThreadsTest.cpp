// The accepting threads serve each connection on the thread that took it: a connection whose
// request holds its thread must never keep the next one waiting, and once stop() returns no
// connection is taken any more, whatever the threads are doing.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "../e2e/E2eHarness.h"
#include "engine/net/AcceptingThreads.h"
#include "engine/net/Event.h"
#include "engine/net/ThreadLoop.h"
#include "support/LoopbackListener.h"

namespace orq::engine {
namespace {

using namespace std::chrono_literals;
using orq::test::bindLoopback;
using orq::test::connectLoopback;
using orq::test::pollUntil;

// A request that keeps its connection and its thread until the gate opens.
class HeldRequest : public ThreadLoop {
public:
    HeldRequest(int fd, std::shared_ptr<Event> gate) : m_fd(fd), m_gate(std::move(gate)) {}
    ~HeldRequest() override { ::close(m_fd); }

protected:
    bool beforeLoop() override {
        m_gate->waitFor(20s);
        return false;
    }

private:
    int m_fd;
    std::shared_ptr<Event> m_gate;
};

struct ListeningSocket {
    uint16_t port = 0;
    int fd = bindLoopback(port);

    ListeningSocket() {
        if (::listen(fd, 64) != 0) port = 0;
    }
    ~ListeningSocket() { ::close(fd); }
};

class AcceptingThreadsTest : public ::testing::Test {
protected:
    AcceptingThreads::Serve serveHeld() {
        return [this](int fd, const SocketAddress& peer) {
            if (peer.ipv4() == htonl(INADDR_LOOPBACK)) ++m_fromLoopback;
            ++m_served;
            return std::make_shared<HeldRequest>(fd, m_gate);
        };
    }
    void TearDown() override {
        m_gate->set();
        for (int fd : m_clients) ::close(fd);
        ThreadLoop::waitDetachedThreads();
    }
    void connectClients(uint16_t port, int count) {
        for (int i = 0; i < count; ++i) {
            const int fd = connectLoopback(port);
            ASSERT_GE(fd, 0) << "connection " << i << ": errno " << errno;
            m_clients.push_back(fd);
        }
    }

    std::shared_ptr<Event> m_gate = std::make_shared<Event>();
    std::atomic<int> m_served{0};
    std::atomic<int> m_fromLoopback{0};
    std::vector<int> m_clients;
};

TEST_F(AcceptingThreadsTest, EachConnectionIsServedWhileTheEarlierOnesHoldTheirThreads) {
    ListeningSocket listening;
    ASSERT_NE(listening.port, 0);
    AcceptingThreads accepting;
    ASSERT_TRUE(accepting.start(listening.fd, serveHeld()));
    // One at a time, then a burst: each needs a thread of its own, as none is given back.
    connectClients(listening.port, 3);
    ASSERT_TRUE(pollUntil([&] { return m_served == 3; })) << m_served;
    connectClients(listening.port, 12);
    EXPECT_TRUE(pollUntil([&] { return m_served == 15; })) << m_served;
    EXPECT_EQ(m_fromLoopback.load(), m_served.load());
    accepting.stop();
}

TEST_F(AcceptingThreadsTest, StopEndsTheTakingAtOnceAndAStartTakesAgain) {
    AcceptingThreads accepting;
    {
        ListeningSocket listening;
        ASSERT_TRUE(accepting.start(listening.fd, serveHeld()));
        connectClients(listening.port, 2);
        ASSERT_TRUE(pollUntil([&] { return m_served == 2; }));
        // Threads wait in accept() and others are held by their requests: none keeps it.
        auto stopped = std::async(std::launch::async, [&] { accepting.stop(); });
        if (stopped.wait_for(30s) != std::future_status::ready) {
            // The thread inside stop() cannot be ended, and the future would wait for it:
            // the program ends here, the failure shown, instead of hanging until CTest's bound.
            ADD_FAILURE() << "stop() did not return within 30 s";
            std::fflush(stdout);
            std::_Exit(1);
        }
        // The socket takes no connection any more, although it is still open.
        EXPECT_LT(connectLoopback(listening.port), 0);
        EXPECT_EQ(errno, ECONNREFUSED);
        EXPECT_EQ(m_served.load(), 2);
    }
    ListeningSocket again;
    ASSERT_TRUE(accepting.start(again.fd, serveHeld()));
    connectClients(again.port, 2);
    EXPECT_TRUE(pollUntil([&] { return m_served == 4; })) << m_served;
    accepting.stop();
}

}  // namespace
}  // namespace orq::engine
