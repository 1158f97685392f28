// The checker script server against hostile and unlucky clients on loopback: clients that
// send their request a byte at a time, more of them than it has slots, and a server short of
// descriptors. A real check must still be answered, and nothing may spin.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "CheckPeers.h"
#include "checking/CheckerScript.h"
#include "checking/CheckerServer.h"

namespace orq::test {
namespace {

constexpr const char* kRequest = "GET /check HTTP/1.1\r\nHost: x\r\n\r\n";

// Connections that began a request head and send no more, closed with the object.
struct SlowClients {
    std::vector<int> fds;
    SlowClients(uint16_t port, int count) {
        for (int i = 0; i < count; ++i) {
            const int fd = connectLoopback(port);
            if (fd < 0) continue;
            sendAll(fd, "GET / HTTP/1.1\r\n");
            fds.push_back(fd);
        }
    }
    ~SlowClients() {
        for (int fd : fds) ::close(fd);
    }
};

// A whole request on a new connection, and what came back.
std::string check(uint16_t port, std::chrono::milliseconds timeout = 30s) {
    const int fd = connectLoopback(port);
    if (fd < 0) return {};
    sendAll(fd, kRequest);
    std::string reply = readAll(fd, timeout);
    ::close(fd);
    return reply;
}

// True when the server answered or closed before the time-out.
bool readable(int fd, std::chrono::milliseconds timeout) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(timeout.count())) > 0;
}

// User and system CPU time the process has used, in clock ticks.
long cpuTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    // The fields after the command name, which is in parentheses and may hold spaces.
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return utime + stime;
}

TEST(CheckerServer, MoreSlowClientsThanSlotsStillLetARealCheckIn) {
    // A head time far beyond the test: only the slots kept for real requests can help.
    CheckerScriptServer server({"--head-time", "600"});
    ASSERT_TRUE(server.running());
    SlowClients slow(server.port(), 300);
    ASSERT_EQ(slow.fds.size(), 300u);
    const std::string reply = check(server.port());
    EXPECT_TRUE(checking::isCheckerReply(reply)) << reply;
    // The slow clients that lost their slot were told so, not left hanging.
    std::this_thread::sleep_for(500ms);
    int ended = 0;
    for (int fd : slow.fds) ended += readable(fd, 0ms) ? 1 : 0;
    EXPECT_GE(ended, 300 - 256);
}

TEST(CheckerServer, AHeadSentAByteAtATimeEndsWithItsTime) {
    CheckerScriptServer server({"--head-time", "2"});
    ASSERT_TRUE(server.running());
    const int fd = connectLoopback(server.port());
    ASSERT_GE(fd, 0);
    // Each byte comes well within any time for one read; the whole head never does.
    const std::string head = "GET / HTTP/1.1\r\nX-Padding: " + std::string(200, 'a');
    bool ended = false;
    const auto until = SteadyClock::now() + 30s;
    for (size_t i = 0; !ended && SteadyClock::now() < until; ++i) {
        sendAll(fd, std::string(1, head[i % head.size()]));
        ended = readable(fd, 200ms);
    }
    ASSERT_TRUE(ended);
    EXPECT_EQ(readAll(fd).rfind("HTTP/1.1 400 ", 0), 0u);
    ::close(fd);
    EXPECT_TRUE(checking::isCheckerReply(check(server.port())));
}

TEST(CheckerServer, OutOfDescriptorsItWaitsInsteadOfSpinning) {
    CheckerScriptServer server({"--head-time", "600"}, {"prlimit", "--nofile=24", "--"});
    ASSERT_TRUE(server.running());
    SlowClients slow(server.port(), 60);  // more than its descriptors
    std::this_thread::sleep_for(1s);      // the accepts that can be made are made
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    const long before = cpuTicks(server.pid());
    const auto start = SteadyClock::now();
    std::this_thread::sleep_for(3s);
    const long used = cpuTicks(server.pid()) - before;
    const double seconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
    // A loop retrying accept would take a whole core; waiting takes next to nothing.
    EXPECT_LT(static_cast<double>(used) / static_cast<double>(ticksPerSecond), seconds / 4)
        << used << " ticks in " << seconds << " s";
    EXPECT_TRUE(checking::isCheckerReply(check(server.port())));
}

TEST(CheckerServer, SlotsGiveUpOnlyConnectionsStillWaitingForTheirHead) {
    checking::ConnectionSlots slots(2);
    int pair1[2], pair2[2], pair3[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair1), 0);
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair2), 0);
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair3), 0);
    const uint64_t first = slots.admit(pair1[0]);
    const uint64_t second = slots.admit(pair2[0]);
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    slots.headDone(second);  // being answered
    // Full: the third takes the slot of the first, which waited for its head.
    const uint64_t third = slots.admit(pair3[0]);
    EXPECT_NE(third, 0u);
    EXPECT_TRUE(closedByPeer(pair1[1], 0ms));
    EXPECT_FALSE(closedByPeer(pair2[1], 0ms));
    slots.leave(first);
    slots.headDone(third);
    // Both slots answer now: nothing is given up, the next is refused.
    EXPECT_EQ(slots.admit(-1), 0u);
    for (int fd : {pair1[0], pair1[1], pair2[0], pair2[1], pair3[0], pair3[1]}) ::close(fd);
}

}  // namespace
}  // namespace orq::test
