// The engine in-process: the server thread on a free loopback port, curl and raw sockets as
// clients, a local origin server as the target.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>

#include "../e2e/E2eHarness.h"
#include "core/EventLogFormatter.h"
#include "core/EventLogStore.h"
#include "core/Settings.h"
#include "core/UiNotifier.h"
#include "engine/Engine.h"
#include "engine/MainListener.h"
#include "engine/RequestThread.h"
#include "engine/net/TunnelRelay.h"

using namespace orq;
using namespace orq::engine;
using namespace orq::test;

namespace {

class EngineTest : public testing::Test {
protected:
    void SetUp() override {
        settings.applyDefaults();
        settings.chainTimeout = 3;
        port = freeLoopbackPort();
        engine = std::make_unique<Engine>(EngineContext{settings, log, ui, nullptr, nullptr});
        engine->createServer("Orvandelquistram", port);
        engine->startServer();
        ASSERT_TRUE(pollUntil([&] { return running(); }));
    }
    void TearDown() override {
        settings.shutdown = 1;
        engine->stopAndEndAll();
    }
    bool running() { return engine->mainListener()->state() == kChainRunning; }

    // Descriptions of the events of a type, oldest first.
    std::vector<std::string> descriptions(uint8_t type) {
        std::vector<std::string> out;
        for (const auto& e : events.snapshot())
            if (e.type == type) out.push_back(e.description);
        return out;
    }
    // Waits for one error event more than `before` and expects exactly that one, ending in
    // the text.
    void expectOneNewError(size_t before, const std::string& text) {
        EXPECT_TRUE(pollUntil([&] { return descriptions(kEventError).size() > before; })) << text;
        const auto errors = descriptions(kEventError);
        ASSERT_EQ(errors.size(), before + 1) << text;
        const std::string& d = errors.back();
        EXPECT_TRUE(d.size() >= text.size() &&
                    d.compare(d.size() - text.size(), text.size(), text) == 0)
            << d << "\n  expected to end in: " << text;
    }
    // Sends the first bytes and expects the agent to refuse with the text (one new event),
    // answering the reply (none for bytes of no protocol) and closing the connection (not
    // leaving it hanging).
    void expectRefused(const std::string& firstBytes, const std::string& text,
                       const std::string& reply = "") {
        const size_t before = descriptions(kEventError).size();
        const int fd = connectLoopback(port);
        ASSERT_GE(fd, 0);
        sendAll(fd, firstBytes);
        EXPECT_EQ(readAll(fd, 20s), reply) << text;
        EXPECT_TRUE(closedByPeer(fd, 0ms)) << text;
        ::close(fd);
        expectOneNewError(before, "error: " + text);
    }
    std::string proxy() const { return "127.0.0.1:" + std::to_string(port); }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(origin.port()) + path;
    }

    Settings settings;
    EventLogStore events{settings};
    EventLogFormatter log{settings, events};
    NullUiNotifier ui;
    OriginServer origin;
    std::unique_ptr<Engine> engine;
    uint16_t port = 0;
};

std::string bytes(std::initializer_list<int> b) {
    std::string s;
    for (int c : b) s.push_back(static_cast<char>(c));
    return s;
}

// What an HTTP or CONNECT client is told of a failure.
std::string badGateway(const std::string& text) {
    return "HTTP/1.1 502 Bad Gateway\r\nContent-Type: text/plain\r\nContent-Length: " +
           std::to_string(text.size() + 2) + "\r\nConnection: close\r\n\r\n" + text + "\r\n";
}
const std::string kSocks4Rejected = bytes({0, 0x5B, 0, 0, 0, 0, 0, 0});
const std::string kSocks5Request = bytes({5, 1, 0, 1, 127, 0, 0, 1, 0, 80});
std::string socks5Failed(int code) {
    return bytes({5, code, 0, 1, 0, 0, 0, 0, 0, 0});
}

}  // namespace

TEST_F(EngineTest, EveryClientProtocolReachesTheOriginAndIsCounted) {
    struct Case {
        std::vector<std::string> curlArgs;
        int row;      // traffic row that grows with received bytes; -1 none
        int sentRow;  // traffic row that grows with sent bytes
        std::string protocolName;
    };
    const Case cases[] = {
        {{"-x", "http://" + proxy()}, kTrafficHttp, kTrafficHttp, "HTTP"},
        {{"-p", "-x", "http://" + proxy()}, kTrafficHttps, kTrafficHttps, "HTTPS"},
        {{"--socks4", proxy()}, kTrafficSocks4, kTrafficSocks4, "SOCKS4"},
        {{"--socks4a", proxy()}, kTrafficSocks4a, kTrafficSocks4a, "SOCKS4A"},
        {{"--socks5", proxy()}, kTrafficSocks5, kTrafficSocks5, "SOCKS5"},
        {{"--socks5-hostname", proxy()}, kTrafficSocks5, kTrafficSocks5, "SOCKS5"},
        // Offers no-authentication and user/password: served without, counted as SOCKS5
        // when sending and under no protocol when receiving.
        {{"--socks5", "user:secret@" + proxy()}, -1, kTrafficSocks5, "SOCKS5"},
    };
    const size_t size = 300 * 1024;
    const std::string expected = OriginServer::patternBytes(size);
    for (const auto& c : cases) {
        const uint64_t totalBefore = settings.traffic[kTrafficTotal].received;
        const uint64_t rowBefore = c.row >= 0 ? settings.traffic[c.row].received.load() : 0;
        const uint64_t sentBefore = settings.traffic[c.sentRow].sent;
        const size_t requestsBefore = descriptions(kEventRequest).size();
        std::vector<std::string> argv = {"curl", "-s", "-m", "20"};
        argv.insert(argv.end(), c.curlArgs.begin(), c.curlArgs.end());
        argv.push_back(url("/bytes/" + std::to_string(size)));
        std::string body;
        EXPECT_EQ(runCommand(argv, body), 0) << c.protocolName;
        EXPECT_TRUE(body == expected) << c.protocolName << " got " << body.size() << " bytes";
        ASSERT_TRUE(pollUntil([&] { return descriptions(kEventRequest).size() > requestsBefore; }));
        const std::string event = descriptions(kEventRequest).back();
        EXPECT_NE(event.find("from: 127.0.0.1:"), std::string::npos) << event;
        EXPECT_NE(event.find("service: Orvandelquistram (" + c.protocolName + ":" +
                             std::to_string(port) + ")"),
                  std::string::npos)
            << event;
        EXPECT_NE(event.find("=>127.0.0.1:" + std::to_string(origin.port())), std::string::npos);
        // The counters grow on the request thread while curl already has its bytes: wait for
        // every one that is checked.
        EXPECT_TRUE(pollUntil([&] {
            const bool row = c.row < 0 || (settings.traffic[c.row].received - rowBefore >= size &&
                                           settings.defaultChainRows[c.row].received.load() ==
                                               settings.traffic[c.row].received.load());
            return settings.traffic[kTrafficTotal].received - totalBefore >= size && row &&
                   settings.traffic[c.sentRow].sent - sentBefore > 0;
        })) << c.protocolName;
        if (c.row >= 0) {
            EXPECT_GE(settings.traffic[c.row].received - rowBefore, size) << c.protocolName;
            EXPECT_EQ(settings.defaultChainRows[c.row].received.load(),
                      settings.traffic[c.row].received.load());
        }
        EXPECT_GT(settings.traffic[c.sentRow].sent - sentBefore, 0u) << c.protocolName;
    }
    EXPECT_GE(engine->mainListener()->bytesReceived.load(), 7 * size);
    EXPECT_TRUE(descriptions(kEventError).empty());
}

TEST_F(EngineTest, PlainHttpGoesToTheOriginInPathFormWithConnectionClose) {
    origin.setPage("/page", "<html>hi</html>", "text/html");
    std::string body;
    ASSERT_EQ(runCommand({"curl", "-s", "-m", "20", "-x", "http://" + proxy(), "-H",
                          "Proxy-Connection: keep-alive", "-H", "If-None-Match: x", url("/page")},
                         body),
              0);
    EXPECT_EQ(body, "<html>hi</html>");
    const std::string head = origin.lastRequest();
    EXPECT_EQ(head.rfind("GET /page HTTP/1.1\r\n", 0), 0u) << head;
    EXPECT_NE(head.find("Connection: close\r\n"), std::string::npos) << head;
    EXPECT_EQ(head.find("Proxy-Connection"), std::string::npos) << head;
    EXPECT_EQ(head.find("If-None-Match"), std::string::npos) << head;
}

TEST_F(EngineTest, BlockedScriptsAreFilteredOutOfHtmlPages) {
    settings.blockScripts = 1;
    origin.setPage("/page", "A<SCRIPT>x()</script>B<noscript>C</noscript>", "text/html");
    origin.setPage("/data", "<script>kept</script>", "application/octet-stream");
    std::string body;
    ASSERT_EQ(runCommand({"curl", "-s", "-m", "20", "-x", "http://" + proxy(), url("/page")}, body),
              0);
    EXPECT_EQ(body, "AB          C           ");
    ASSERT_EQ(runCommand({"curl", "-s", "-m", "20", "-x", "http://" + proxy(), url("/data")}, body),
              0);
    EXPECT_EQ(body, "<script>kept</script>");
}

// A page too large to hold for the filter (past 16 MiB) goes on as it came, whole, and the
// log says once why it was not filtered.
TEST_F(EngineTest, PagePastTheHoldLimitArrivesWholeUnfilteredWithAnEvent) {
    settings.blockScripts = 1;
    const std::string page = "<script>x()</script>" + OriginServer::patternBytes(17u << 20);
    origin.setPage("/big", page, "text/html");
    std::string body;
    ASSERT_EQ(runCommand({"curl", "-s", "-m", "60", "-x", "http://" + proxy(), url("/big")}, body),
              0);
    EXPECT_TRUE(body == page) << body.size();
    ASSERT_TRUE(pollUntil([&] { return !descriptions(kEventError).empty(); }));
    const auto errors = descriptions(kEventError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("error: PAGE TOO LARGE TO FILTER. SENT UNFILTERED."),
              std::string::npos)
        << errors[0];
}

// The counters pass 4 GiB without wrapping.
TEST_F(EngineTest, TrafficCountersPassFourGiB) {
    const uint64_t nearly = (uint64_t{1} << 32) - 1000;
    settings.traffic[kTrafficTotal].received = nearly;
    settings.traffic[kTrafficHttp].received = nearly;
    engine->mainListener()->bytesReceived = nearly;
    std::string body;
    ASSERT_EQ(
        runCommand({"curl", "-s", "-m", "20", "-x", "http://" + proxy(), url("/bytes/5000")}, body),
        0);
    EXPECT_TRUE(pollUntil(
        [&] { return settings.traffic[kTrafficTotal].received.load() >= nearly + 5000; }));
    EXPECT_GT(settings.traffic[kTrafficHttp].received.load(), uint64_t{1} << 32);
    EXPECT_GT(engine->mainListener()->bytesReceived.load(), uint64_t{1} << 32);
    EXPECT_EQ(settings.defaultChainRows[kTrafficHttp].received.load(),
              settings.traffic[kTrafficHttp].received.load());
}

// The chart counters: a request counts once its tunnel stands and stays open until it ends,
// in the whole agent's counters and in its listener's; a refused one is not counted.
TEST_F(EngineTest, ChartCountersFollowEveryRelayFromBeginningToEnd) {
    const TrafficCounters& agent = *engine->context().traffic;
    const TrafficCounters& listener = engine->mainListener()->traffic;
    ASSERT_EQ(&agent, &engine->traffic());
    expectRefused("\x01\x02\x03", "UNABLE TO RESOLVE PROTOCOL.");
    EXPECT_EQ(agent.read().requests, 0u);
    const std::string target = "127.0.0.1:" + std::to_string(origin.port());
    std::vector<int> tunnels;
    for (int i = 0; i < 3; ++i) {
        const int fd = connectLoopback(port);
        ASSERT_GE(fd, 0);
        sendAll(fd, "CONNECT " + target + " HTTP/1.0\r\n\r\n");
        char reply[64];
        ASSERT_GT(::recv(fd, reply, sizeof reply, 0), 0);
        tunnels.push_back(fd);
    }
    for (const TrafficCounters* c : {&agent, &listener}) {
        EXPECT_TRUE(pollUntil([&] { return c->read().open == 3; }));
        EXPECT_EQ(c->read().requests, 3u);
    }
    const size_t size = 50000;
    for (const int fd : tunnels) {
        sendAll(fd, "GET /bytes/" + std::to_string(size) + " HTTP/1.0\r\n\r\n");
        EXPECT_GE(readAll(fd, 20s).size(), size);
        ::close(fd);
    }
    for (const TrafficCounters* c : {&agent, &listener}) {
        EXPECT_TRUE(pollUntil([&] { return c->read().open == 0; }));
        const TrafficTotals t = c->read();
        EXPECT_EQ(t.requests, 3u);
        EXPECT_GE(t.received, 3 * size);
        EXPECT_GT(t.sent, 0u);
    }
    EXPECT_EQ(agent.read().received, settings.traffic[kTrafficTotal].received.load());
    EXPECT_EQ(agent.read().sent, settings.traffic[kTrafficTotal].sent.load());
}

TEST_F(EngineTest, Socks5ClientOfferingOnlyUserPasswordIsServed) {
    const int fd = connectLoopback(port);
    ASSERT_GE(fd, 0);
    sendAll(fd, bytes({5, 1, 2}));
    char reply[16];
    ASSERT_EQ(::recv(fd, reply, 2, MSG_WAITALL), 2);
    EXPECT_EQ(std::string(reply, 2), bytes({5, 2}));
    sendAll(fd, bytes({1, 4}) + "user" + bytes({6}) + "secret");
    ASSERT_EQ(::recv(fd, reply, 2, MSG_WAITALL), 2);
    EXPECT_EQ(std::string(reply, 2), bytes({1, 0}));
    sendAll(fd, bytes({5, 1, 0, 1, 127, 0, 0, 1, origin.port() >> 8, origin.port() & 0xff}));
    ASSERT_EQ(::recv(fd, reply, 10, MSG_WAITALL), 10);
    EXPECT_EQ(std::string(reply, 4), bytes({5, 0, 0, 1}));
    sendAll(fd, "GET /bytes/5 HTTP/1.0\r\n\r\n");
    const std::string answer = readAll(fd);
    ::close(fd);
    EXPECT_NE(answer.find("\r\n\r\n" + OriginServer::patternBytes(5)), std::string::npos);
    EXPECT_TRUE(pollUntil([&] { return !descriptions(kEventRequest).empty(); }));
    EXPECT_NE(descriptions(kEventRequest)[0].find("(SOCKS5AUTH:"), std::string::npos);
}

TEST_F(EngineTest, RefusesWhileOffAndWhileAProtocolServerIsOff) {
    const std::string socks4 = bytes({4, 1, 0, 80, 127, 0, 0, 1, 0});
    const std::string socks4a = bytes({4, 1, 0, 80, 0, 0, 0, 1, 0}) + "localhost" + '\0';
    // SOCKS5 clients are greeted and hear the refusal as the answer to their request.
    const std::string auth = bytes({1, 1, 'u', 1, 'p'});
    struct Case {
        std::string first;
        std::atomic<uint8_t>* server;
        std::string text;
        std::string replyHead;  // the SOCKS5 greeting's answers; "": an HTTP or SOCKS4 reply
    };
    const Case cases[] = {
        {"GET http://a/ HTTP/1.0\r\n\r\n", &settings.runHttpServer,
         "HTTP PROXY SERVER IS NOT RUNNING"},
        {"CONNECT a:443 HTTP/1.0\r\n\r\n", &settings.runHttpsServer,
         "HTTPS PROXY SERVER IS NOT RUNNING"},
        {socks4, &settings.runSocks4Server, "SOCKS4 PROXY SERVER IS NOT RUNNING"},
        {socks4a, &settings.runSocks4aServer, "SOCKS4A PROXY SERVER IS NOT RUNNING"},
        {bytes({5, 1, 0}) + kSocks5Request, &settings.runSocks5Server,
         "SOCKS5 PROXY SERVER IS NOT RUNNING", bytes({5, 0})},
        {bytes({5, 1, 2}) + auth + kSocks5Request, &settings.runSocks5AuthServer,
         "SOCKS5 PROXY SERVER WITH AUTH IS NOT RUNNING", bytes({5, 2, 1, 0})},
    };
    auto reply = [&](const Case& c, const std::string& text) {
        if (!c.replyHead.empty()) return c.replyHead + socks5Failed(1);
        return c.first[0] == 4 ? kSocks4Rejected : badGateway(text);
    };
    for (const auto& c : cases) {
        *c.server = 0;
        expectRefused(c.first, c.text, reply(c, c.text));
        *c.server = 1;
    }
    settings.agentOn = 0;
    const std::string off = "ORVANDELQUISTRAM IS TURNED OFF. ALL REQUESTS ARE BLOCKED.";
    for (const auto& c : cases) expectRefused(c.first, off, reply(c, off));
    EXPECT_TRUE(descriptions(kEventRequest).empty());
}

TEST_F(EngineTest, BadRequestsEndWithTheirErrors) {
    const uint16_t closedPort = freeLoopbackPort();
    struct Case {
        std::string first;
        std::string text;
        std::string reply;
    };
    const Case cases[] = {
        {"get http://a/ HTTP/1.0\r\n\r\n", "UNABLE TO RESOLVE PROTOCOL.", ""},
        {bytes({0x16, 3, 1, 0, 5}), "UNABLE TO RESOLVE PROTOCOL.", ""},
        {"GET /index.html HTTP/1.0\r\n\r\n", "UNABLE TO RESOLVE TARGET.",
         badGateway("UNABLE TO RESOLVE TARGET.")},
        {"GET http://host.invalid/ HTTP/1.0\r\n\r\n", "UNABLE TO RESOLVE TARGET.",
         badGateway("UNABLE TO RESOLVE TARGET.")},
        {"GET http://127.0.0.1:" + std::to_string(closedPort) + "/ HTTP/1.0\r\n\r\n",
         "UNABLE TO INITIALIZE TUNNEL.", badGateway("UNABLE TO INITIALIZE TUNNEL.")},
        // A SOCKS4A request whose name is empty.
        {bytes({4, 1, 0, 80, 0, 0, 0, 1, 0, 0}), "UNABLE TO RESOLVE TARGET.", kSocks4Rejected},
    };
    for (const auto& c : cases) expectRefused(c.first, c.text, c.reply);

    // SOCKS5 with an address type that does not exist: greeted, then refused.
    const size_t before = descriptions(kEventError).size();
    const int fd = connectLoopback(port);
    sendAll(fd, bytes({5, 1, 0}));
    char reply[2];
    ASSERT_EQ(::recv(fd, reply, 2, MSG_WAITALL), 2);
    sendAll(fd, bytes({5, 1, 0, 2}) + std::string(18, '\1'));
    EXPECT_EQ(readAll(fd, 20s), socks5Failed(8));  // address type not supported
    EXPECT_TRUE(closedByPeer(fd, 0ms));
    ::close(fd);
    expectOneNewError(before, "error: UNABLE TO RESOLVE TARGET.");
}

TEST_F(EngineTest, SilentClientIsDroppedAfterTheChainTimeout) {
    settings.chainTimeout = 1;
    const int fd = connectLoopback(port);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(closedByPeer(fd, 20s));
    ::close(fd);
    expectOneNewError(0, "error: UNABLE TO RECEIVE REQUEST.");
}

TEST_F(EngineTest, StartStopAndPortChange) {
    MainListener* l = engine->mainListener();
    engine->startServer();  // already running: nothing changes
    engine->stopServer();
    ASSERT_TRUE(pollUntil([&] { return !running(); }));
    EXPECT_FALSE(portAccepts(port));

    // A stopped listener only stores the new port.
    const uint16_t second = freeLoopbackPort();
    engine->changeServerPort(second);
    ASSERT_TRUE(pollUntil([&] { return l->port() == second; }));
    EXPECT_FALSE(running());
    engine->startServer();
    ASSERT_TRUE(pollUntil([&] { return running(); }));
    EXPECT_TRUE(portAccepts(second));

    // A running listener ends its open requests and listens on the new port.
    const int idle = connectLoopback(second);
    ASSERT_GE(idle, 0);
    ASSERT_TRUE(pollUntil([&] { return l->requestList.size() == 1; }));
    const uint16_t third = freeLoopbackPort();
    engine->changeServerPort(third);
    EXPECT_TRUE(closedByPeer(idle, 20s));
    ::close(idle);
    ASSERT_TRUE(pollUntil([&] { return l->port() == third && running(); }));
    EXPECT_TRUE(portAccepts(third));
    EXPECT_FALSE(portAccepts(second));
}

TEST_F(EngineTest, PortInUseLeavesTheListenerStoppedWithOneError) {
    engine->stopServer();
    ASSERT_TRUE(pollUntil([&] { return !running(); }));
    OriginServer holder;  // another program holds the port
    engine->changeServerPort(holder.port());
    engine->startServer();
    const std::string text = "error: CAN'T START ON " + std::to_string(holder.port()) + " PORT.";
    expectOneNewError(0, text);
    EXPECT_FALSE(running());
}

TEST_F(EngineTest, ShutdownEndsOpenRequests) {
    settings.chainTimeout = 3600;
    const int idle = connectLoopback(port);
    const int tunnel = connectLoopback(port);
    sendAll(tunnel, "CONNECT 127.0.0.1:" + std::to_string(origin.port()) + " HTTP/1.0\r\n\r\n");
    char reply[64];
    ASSERT_GT(::recv(tunnel, reply, sizeof reply, 0), 0);
    ASSERT_TRUE(pollUntil([&] { return engine->mainListener()->requestList.size() == 2; }));
    settings.shutdown = 1;
    engine->stopAndEndAll();
    EXPECT_TRUE(closedByPeer(idle, 5s));
    EXPECT_TRUE(closedByPeer(tunnel, 5s));
    ::close(idle);
    ::close(tunnel);
    // Aborted requests are not reported as failures (a request whose thread only starts
    // once shutting down has begun is reported as the client it could not take).
    for (const auto& d : descriptions(kEventError)) {
        EXPECT_NE(d.find("error: UNABLE TO RESOLVE CLIENT."), std::string::npos) << d;
    }
}

// Established tunnels hold no thread: they wait on the relay loops, and still carry bytes both
// ways, count them, pass a half-close on, and end on shutdown.
TEST_F(EngineTest, TunnelsOnTheRelayLoopsRelayCountAndEnd) {
    settings.chainTimeout = 3600;
    constexpr int kTunnels = 24;
    const size_t relayedBefore = TunnelRelay::activeCount();
    const uint64_t socksBefore = settings.traffic[kTrafficSocks5].received;
    const uint64_t httpsBefore = settings.traffic[kTrafficHttps].received;
    const std::string target = "127.0.0.1:" + std::to_string(origin.port());
    std::vector<int> tunnels;
    for (int i = 0; i < kTunnels; ++i) {
        const int fd = connectLoopback(port);
        ASSERT_GE(fd, 0);
        if (i % 2 == 0) {
            sendAll(fd, "CONNECT " + target + " HTTP/1.0\r\n\r\n");
            std::string head;
            char c;
            while (head.find("\r\n\r\n") == std::string::npos && ::recv(fd, &c, 1, 0) == 1) {
                head.push_back(c);
            }
            ASSERT_NE(head.find(" 200 "), std::string::npos) << head;
        } else {
            sendAll(fd, bytes({5, 1, 0}));
            char reply[10];
            ASSERT_EQ(::recv(fd, reply, 2, MSG_WAITALL), 2);
            const uint16_t p = origin.port();
            sendAll(fd, bytes({5, 1, 0, 1, 127, 0, 0, 1, p >> 8, p & 0xFF}));
            ASSERT_EQ(::recv(fd, reply, 10, MSG_WAITALL), 10);
            ASSERT_EQ(reply[1], 0);
        }
        tunnels.push_back(fd);
    }
    ASSERT_TRUE(pollUntil([&] { return TunnelRelay::activeCount() >= relayedBefore + kTunnels; }));
    const size_t size = 20000;
    const std::string body = OriginServer::patternBytes(size);
    for (int i = 0; i < kTunnels; ++i) {
        sendAll(tunnels[i], "GET /bytes/" + std::to_string(size) + " HTTP/1.0\r\n\r\n");
        // Half of the clients end their sending side at once: the answer still comes.
        if (i % 4 < 2) ::shutdown(tunnels[i], SHUT_WR);
    }
    for (int i = 0; i < kTunnels; ++i) {
        const std::string answer = readAll(tunnels[i], 20s);
        EXPECT_TRUE(answer.size() >= size && answer.compare(answer.size() - size, size, body) == 0)
            << i << ": " << answer.size() << " bytes";
        ::close(tunnels[i]);
    }
    EXPECT_TRUE(pollUntil([&] {
        return settings.traffic[kTrafficSocks5].received - socksBefore >= kTunnels / 2 * size &&
               settings.traffic[kTrafficHttps].received - httpsBefore >= kTunnels / 2 * size;
    }));
    EXPECT_TRUE(pollUntil([&] { return engine->mainListener()->requestList.size() == 0; }));
    // Relayed once more, then ended by the shutdown.
    const int last = connectLoopback(port);
    sendAll(last, "CONNECT " + target + " HTTP/1.0\r\n\r\n");
    char reply[64];
    ASSERT_GT(::recv(last, reply, sizeof reply, 0), 0);
    ASSERT_TRUE(pollUntil([&] { return TunnelRelay::activeCount() >= relayedBefore + 1; }));
    settings.shutdown = 1;
    engine->stopAndEndAll();
    EXPECT_TRUE(closedByPeer(last, 5s));
    ::close(last);
    EXPECT_TRUE(descriptions(kEventError).empty());
}

// The local-only rule on a real connection: a client from this machine's own non-loopback
// address is served while that address is among the local addresses, and refused like a
// client of another machine once it is not.
TEST_F(EngineTest, LocalOnlyRuleOnARealConnection) {
    std::string own;
    ifaddrs* list = nullptr;
    ASSERT_EQ(::getifaddrs(&list), 0);
    for (ifaddrs* i = list; i && own.empty(); i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP) ||
            (i->ifa_flags & IFF_LOOPBACK))
            continue;
        char text[INET_ADDRSTRLEN];
        ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, text,
                    sizeof text);
        own = text;
    }
    ::freeifaddrs(list);
    if (own.empty()) GTEST_SKIP() << "this machine has no address but loopback";
    const auto connectFrom = [&](const std::string& address) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        ::inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
        sa.sin_port = htons(port);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0) << address;
        return fd;
    };
    const std::string request = "GET " + url("/bytes/5") + " HTTP/1.0\r\n\r\n";
    settings.acceptLocalOnly = 1;
    settings.allLocalAddresses.set({"127.0.0.1", own});
    for (const std::string& from : {own, std::string("127.0.0.2")}) {
        const int fd = connectFrom(from);
        sendAll(fd, request);
        EXPECT_NE(readAll(fd).find("\r\n\r\n" + OriginServer::patternBytes(5)), std::string::npos)
            << from;
        ::close(fd);
    }
    // The address is no longer this machine's: a foreign client. Loopback stays local.
    settings.allLocalAddresses.set({"127.0.0.1"});
    const size_t before = descriptions(kEventError).size();
    const int fd = connectFrom(own);
    sendAll(fd, request);
    EXPECT_TRUE(closedByPeer(fd, 20s));
    ::close(fd);
    expectOneNewError(before, "error: ONLY LOCAL REQUESTS ALLOWED.");
}

TEST(ClientAdmission, LocalOnlyRule) {
    Settings s;
    s.acceptLocalOnly = 1;
    s.allLocalAddresses.set({"127.0.0.1", "192.168.1.5"});
    struct Case {
        const char* address;
        bool admitted;
    };
    for (const Case c :
         {Case{"127.0.0.1", true}, Case{"127.0.0.2", true}, Case{"192.168.1.5", true},
          Case{"192.168.1.6", false}, Case{"10.0.0.1", false}, Case{"", false}}) {
        EXPECT_EQ(clientAdmitted(s, c.address), c.admitted) << c.address;
    }
    // IPv6: ::1 always, this machine's own addresses, and IPv4 addresses in IPv6 form as
    // the IPv4 addresses they are.
    s.localIpv6Addresses.set({"::1", "fd00::2"});
    for (const Case c : {Case{"::1", true}, Case{"fd00::2", true}, Case{"fd00::3", false},
                         Case{"::ffff:192.168.1.5", true}, Case{"::ffff:127.0.0.9", true},
                         Case{"::ffff:10.0.0.1", false}}) {
        EXPECT_EQ(clientAdmitted(s, c.address), c.admitted) << c.address;
    }
    s.localIpv6Addresses.set({});
    EXPECT_TRUE(clientAdmitted(s, "::1"));
    EXPECT_FALSE(clientAdmitted(s, "fd00::2"));
    // Before any refresh the list is empty; loopback is still this machine.
    s.allLocalAddresses.set({});
    EXPECT_TRUE(clientAdmitted(s, "127.0.0.1"));
    EXPECT_FALSE(clientAdmitted(s, "192.168.1.5"));
    s.acceptLocalOnly = 0;
    EXPECT_TRUE(clientAdmitted(s, "10.0.0.1"));
}
