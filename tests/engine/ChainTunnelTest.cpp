// Requests through chains of real peer proxies on loopback (microsocks for SOCKS5, tinyproxy
// for HTTP and CONNECT), with the engine in-process.

#include <gtest/gtest.h>

#include "../e2e/E2eHarness.h"
#include "core/ChainStore.h"
#include "core/EventLogFormatter.h"
#include "core/EventLogStore.h"
#include "core/ProxyStore.h"
#include "core/Settings.h"
#include "core/UiNotifier.h"
#include "engine/ChainSelection.h"
#include "engine/ChainThread.h"
#include "engine/Engine.h"
#include "engine/Listener.h"
#include "engine/MainListener.h"
#include "engine/net/TunnelSocket.h"
#include "support/MessageSinks.h"
#include "support/RecordingNotifier.h"

using namespace orq;
using namespace orq::engine;
using namespace orq::test;

namespace {

using orq::test::QuietSink;

using orq::test::RecordingNotifier;

// Runs the engine between curl and an origin server, with two SOCKS5 peers and one HTTP peer as
// the links of its chains. A test adds proxies and chains, waits until the chains run, fetches
// something through the main port, and then reads from the event log which chain and which hops
// served it.
class ChainTunnelTest : public testing::Test {
protected:
    void SetUp() override {
        settings.applyDefaults();
        settings.chainTimeout = 5;
        settings.installDir = dir.path();
        for (auto* peer : {&socksA, &socksB}) {
            const uint16_t p = freeLoopbackPort();
            peer->start({"microsocks", "-i", "127.0.0.1", "-p", std::to_string(p)}, {}, "");
            // Index 0 belongs to socksA and index 1 to socksB; the tests pick their peers by these
            // positions.
            peerPorts.push_back(p);
        }
        tinyPort = freeLoopbackPort();
        // The stream is a temporary that closes at the end of the statement, so the configuration
        // is completely on disk before tinyproxy starts and reads it.
        std::ofstream(dir.file("tinyproxy.conf"))
            << "Port " << tinyPort << "\nListen 127.0.0.1\nAllow 127.0.0.1\nLogLevel Critical\n";
        // The -d option keeps tinyproxy in the foreground, so the child process held here is the
        // proxy itself and not a parent that has already exited.
        tiny.start({"tinyproxy", "-d", "-c", dir.file("tinyproxy.conf")}, {}, "");
        // A peer that does not listen yet would refuse the connection and look like a dead link,
        // so all three must be up before any chain uses them.
        for (uint16_t p : {peerPorts[0], peerPorts[1], tinyPort}) {
            ASSERT_TRUE(pollUntil([&] { return portListening(p); })) << p;
        }
        // The stores and the engine are tied together before the first chain is added, as the
        // tests start chains and rotate them through these links.
        chains.setEngine(&engine);
        proxies.setChainStore(&chains);
        port = freeLoopbackPort();
        engine.createServer("Orvandelquistram", port);
        engine.startServer();
        // Each fetch goes to this port, so no test begins until the main listener runs.
        ASSERT_TRUE(pollUntil([&] { return engine.mainListener()->state() == kChainRunning; }));
    }
    // The engine is stopped here, while the settings, stores and log that its threads use still
    // exist; the shutdown flag is set before the stop begins.
    void TearDown() override {
        settings.shutdown = 1;
        engine.stopAndEndAll();
    }
    // The proxies all share the loopback address and differ by port. The returned id is what a
    // chain lists as its link; the state is only what the store believes, not the result of a
    // probe.
    int32_t addProxy(uint16_t proxyPort, uint16_t types, uint8_t state = kProxyGood) {
        Proxy p;
        p.host = "127.0.0.1";
        p.port = proxyPort;
        p.types = types;
        p.state = state;
        return proxies.addNew(p)->id;
    }
    // The chain is in use and the default of its protocol. Its name carries the numeric type, so
    // SOCKS5 gives "chain16", HTTPS "chain2" and HTTP "chain1", which the tests look for in the
    // events. The start may still be under way on return, so callers poll the state before they
    // fetch.
    ChainPtr addChain(uint8_t type, std::vector<int32_t> links) {
        auto chain = chains.addNewChain("chain" + std::to_string(type), freeLoopbackPort(),
                                        kChainStopped, type, 0, 0, 1, 1, 1, std::move(links));
        engine.startChain(*chain);
        return chain;
    }
    // Each match overwrites the one before, leaving the last request event of the snapshot, or an
    // empty string when there is none. The event can appear later than the client's answer, so
    // callers poll for it.
    std::string lastRequestEvent() {
        std::string last;
        for (const auto& e : events.snapshot())
            if (e.type == kEventRequest) last = e.description;
        return last;
    }
    // Keeps the order of the snapshot, which lets a test check which error came first.
    std::vector<std::string> errors() {
        std::vector<std::string> out;
        for (const auto& e : events.snapshot())
            if (e.type == kEventError) out.push_back(e.description);
        return out;
    }
    // Written the way the event's path shows a hop, so expected paths can be put together from it.
    std::string hop(uint16_t p) const { return "127.0.0.1:" + std::to_string(p); }
    // Asks the origin for a path with curl, with a limit of 20 seconds. The exit status is not
    // looked at: a refused or failed request shows as an empty or short body.
    std::string fetch(const std::vector<std::string>& proxyArgs, const std::string& path) {
        std::vector<std::string> argv = {"curl", "-s", "-m", "20"};
        argv.insert(argv.end(), proxyArgs.begin(), proxyArgs.end());
        argv.push_back("http://127.0.0.1:" + std::to_string(origin.port()) + path);
        std::string body;
        runCommand(argv, body);
        return body;
    }

    // The engine comes after everything its context refers to, so it is destroyed before them.
    TempDir dir;
    QuietSink sink;
    Settings settings;
    EventLogStore events{settings};
    EventLogFormatter log{settings, events};
    RecordingNotifier ui;
    ProxyStore proxies{dir.path(), sink};
    ChainStore chains{dir.path(), sink, proxies};
    Engine engine{EngineContext{settings, log, ui, &proxies, &chains}};
    OriginServer origin;
    ChildProcess socksA, socksB, tiny;
    std::vector<uint16_t> peerPorts;
    uint16_t tinyPort = 0;
    uint16_t port = 0;
};

}  // namespace

TEST_F(ChainTunnelTest, EachProtocolGoesThroughItsDefaultChain) {
    const int32_t a = addProxy(peerPorts[0], kTypeSocks5);
    const int32_t b = addProxy(peerPorts[1], kTypeSocks5);
    const int32_t t = addProxy(tinyPort, kTypeHttp | kTypeHttps);
    auto socks = addChain(kTypeSocks5, {a, b});
    auto https = addChain(kTypeHttps, {a, t});
    auto http = addChain(kTypeHttp, {b, t});
    ASSERT_TRUE(pollUntil([&] {
        return socks->state == kChainRunning && https->state == kChainRunning &&
               http->state == kChainRunning;
    }));
    const std::string proxy = "127.0.0.1:" + std::to_string(port);
    const std::string expected = OriginServer::patternBytes(50000);
    struct Case {
        std::vector<std::string> args;
        std::string path;  // the hops in the event
        std::string chain;
    };
    const Case cases[] = {
        {{"--socks5", proxy},
         "->" + hop(peerPorts[0]) + "->" + hop(peerPorts[1]),
         "chain16 (SOCKS5:"},
        {{"--socks5-hostname", proxy},
         "->" + hop(peerPorts[0]) + "->" + hop(peerPorts[1]),
         "chain16 (SOCKS5:"},
        {{"-p", "-x", "http://" + proxy},
         "->" + hop(peerPorts[0]) + "->" + hop(tinyPort),
         "chain2 (HTTPS:"},
        {{"-x", "http://" + proxy},
         "->" + hop(peerPorts[1]) + "->" + hop(tinyPort),
         "chain1 (HTTP:"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(fetch(c.args, "/bytes/50000") == expected) << c.chain;
        ASSERT_TRUE(pollUntil([&] {
            return lastRequestEvent().find(c.path + "=>") != std::string::npos;
        })) << lastRequestEvent();
        EXPECT_NE(lastRequestEvent().find("service: " + c.chain), std::string::npos)
            << lastRequestEvent();
    }
    EXPECT_TRUE(errors().empty()) << errors().front();
    EXPECT_GT(chainListener(*socks)->bytesReceived.load(), 100000u);
    // The chart counters: each chained request counts in its chain's, none in the listen
    // port's, all in the whole agent's.
    const TrafficCounters& socksTraffic = chainListener(*socks)->traffic;
    EXPECT_TRUE(pollUntil([&] { return socksTraffic.read().open == 0; }));
    EXPECT_EQ(socksTraffic.read().requests, 2u);
    EXPECT_GE(socksTraffic.read().received, 100000u);
    EXPECT_EQ(engine.mainListener()->traffic.read().requests, 0u);
    EXPECT_EQ(engine.traffic().read().requests, 4u);
    // The chain's own port serves its protocol as well.
    EXPECT_TRUE(fetch({"--socks5", hop(socks->port)}, "/bytes/50000") == expected);
    EXPECT_TRUE(pollUntil([&] { return socksTraffic.read().requests == 3; }));
}

TEST_F(ChainTunnelTest, UnreachableLinkIsLeftOutOfThePath) {
    settings.blockRequestsIfChainFailed = 0;
    settings.selectAnotherChainIfFailed = 0;
    const DeadPort refusing;
    const uint16_t dead = refusing.port();
    const int32_t a = addProxy(peerPorts[0], kTypeSocks5);
    const int32_t x = addProxy(dead, kTypeSocks5);
    const int32_t b = addProxy(peerPorts[1], kTypeSocks5);
    auto chain = addChain(kTypeSocks5, {x, a, b});
    ASSERT_TRUE(pollUntil([&] { return chain->state == kChainRunning; }));
    EXPECT_TRUE(fetch({"--socks5", hop(port)}, "/bytes/10") == OriginServer::patternBytes(10));
    ASSERT_TRUE(pollUntil([&] { return !lastRequestEvent().empty(); }));
    EXPECT_NE(lastRequestEvent().find("target path: -X" + hop(dead) + "->" + hop(peerPorts[0]) +
                                      "->" + hop(peerPorts[1]) + "=>"),
              std::string::npos)
        << lastRequestEvent();
    EXPECT_EQ(proxies.findById(x)->failureCount.load(), 1);

    // A proxy that cannot reach the next link closes the connection (as SOCKS5 requires); the
    // tunnel to it is built again and the walk goes on with the link after the failed one.
    auto middle = chains.findById(chain->id);
    {
        std::lock_guard lock(middle->mutex);
        middle->resolvedLinks = {proxies.findById(a), proxies.findById(x), proxies.findById(b)};
    }
    EXPECT_TRUE(fetch({"--socks5", hop(port)}, "/bytes/10") == OriginServer::patternBytes(10));
    ASSERT_TRUE(pollUntil([&] {
        return lastRequestEvent().find("-X" + hop(dead) + "->" + hop(peerPorts[1]) + "=>") !=
               std::string::npos;
    })) << lastRequestEvent();
    EXPECT_NE(lastRequestEvent().find("target path: ->" + hop(peerPorts[0]) + "-X" + hop(dead) +
                                      "->" + hop(peerPorts[1]) + "=>"),
              std::string::npos)
        << lastRequestEvent();
    EXPECT_TRUE(errors().empty()) << errors().front();
}

TEST_F(ChainTunnelTest, FailedChainWithStopAfterFailTurnsTheAgentOff) {
    settings.blockRequestsIfChainFailed = 1;
    // One unreachable proxy is enough to fail the chain, and the setting above then blocks
    // requests instead of letting them continue.
    settings.oneBadProxyFailsChain = 1;
    settings.selectAnotherChainIfFailed = 0;
    const int32_t x = addProxy(freeLoopbackPort(), kTypeSocks5);
    auto chain = addChain(kTypeSocks5, {x});
    ASSERT_TRUE(pollUntil([&] { return chain->state == kChainRunning; }));
    // The empty body shows that the request did not fall back to a direct connection.
    EXPECT_EQ(fetch({"--socks5", hop(port)}, "/bytes/10"), "");
    ASSERT_TRUE(pollUntil([&] { return errors().size() >= 2; }));
    // The order counts: first the tunnel that could not be built, then the stop of the chain that
    // follows from it.
    EXPECT_NE(errors()[0].find("error: UNABLE TO INITIALIZE TUNNEL."), std::string::npos);
    EXPECT_NE(errors()[1].find("error: PROXY CHAIN STOPPED AFTER FAIL."), std::string::npos);
    // The interface is told to block all requests; this may come after the error events, so it is
    // polled for.
    EXPECT_TRUE(pollUntil([&] { return ui.received(ui::BlockAllRequests{}); }));
}

TEST_F(ChainTunnelTest, ChainWithOnlyABadProxyDoesNotStart) {
    // The peer on this port is up and would work; the recorded bad state alone keeps it out, which
    // leaves the chain without a link.
    const int32_t bad = addProxy(peerPorts[0], kTypeSocks5, kProxyBad);
    auto chain = addChain(kTypeSocks5, {bad});
    // The refusal shows as an event and not as a result of the start call, so the test waits for
    // it.
    ASSERT_TRUE(pollUntil([&] { return !errors().empty(); }));
    EXPECT_NE(errors()[0].find("error: PROXY CHAIN START FAILED. NO PROXIES IN CHAIN.\n"),
              std::string::npos);
    EXPECT_EQ(chain->state.load(), kChainStopped);
    // With the default chain stopped, requests go direct.
    EXPECT_TRUE(fetch({"--socks5", hop(port)}, "/bytes/10") == OriginServer::patternBytes(10));
}

TEST_F(ChainTunnelTest, LoneWebProxyFetchesThePageForTheClient) {
    // The origin plays two parts here: it is the web proxy of the chain and also serves the page.
    Proxy script;
    script.host = "127.0.0.1";
    script.port = origin.port();
    script.kind = kKindWeb;
    script.types = kTypeCgi;
    script.state = kProxyGood;
    script.webUrl = "http://127.0.0.1:" + std::to_string(origin.port()) + "/script/";
    const int32_t w = proxies.addNew(script)->id;
    auto chain = addChain(kTypeHttp, {w});
    ASSERT_TRUE(pollUntil([&] { return chain->state == kChainRunning; }));
    origin.setPage("/script/example.com/page", "<a onclick=\"return qs(this);\">x</a>",
                   "text/html");
    std::string body;
    // Curl is run directly because the fetch helper can only ask for addresses on the origin.
    ASSERT_EQ(runCommand({"curl", "-s", "-m", "20", "-x", "http://" + hop(port),
                          "http://example.com/page"},
                         body),
              0);
    // The script's click handlers are removed from what it serves.
    EXPECT_EQ(body, "<a>x</a>");
    // Both the request line and the Host header that reach the origin have to name the script, not
    // the site the client asked for.
    const std::string head = origin.lastRequest();
    EXPECT_EQ(head.rfind("GET /script/example.com/page HTTP/1.1\r\n", 0), 0u) << head;
    EXPECT_NE(head.find("Host: 127.0.0.1:" + std::to_string(origin.port())), std::string::npos)
        << head;
    ASSERT_TRUE(pollUntil([&] { return !lastRequestEvent().empty(); }));
    // The target is parsed from the rewritten request: the script's address.
    EXPECT_NE(lastRequestEvent().find("target: http://" + hop(origin.port()) +
                                      "/script/example.com/page\n"),
              std::string::npos)
        << lastRequestEvent();
}

TEST_F(ChainTunnelTest, FailedChainHandsTheRequestToAnotherInRotation) {
    settings.blockRequestsIfChainFailed = 0;
    // A failed chain now gives the request to the next one in order of ids, within the number of
    // attempts set below.
    settings.selectAnotherChainIfFailed = 1;
    settings.chainAttempts = 3;
    settings.selectionMode = 2;
    const int32_t dead = addProxy(freeLoopbackPort(), kTypeSocks5);
    const int32_t a = addProxy(peerPorts[0], kTypeSocks5);
    auto failing = addChain(kTypeSocks5, {dead});
    // In use but not the default, and not started here: the failover has to start it before the
    // request can go on.
    auto spare = chains.addNewChain("spare", freeLoopbackPort(), kChainStopped, kTypeSocks5, 0, 0,
                                    1, 1, 0, {a});
    ASSERT_TRUE(pollUntil([&] { return failing->state == kChainRunning; }));
    EXPECT_TRUE(fetch({"--socks5", hop(port)}, "/bytes/10") == OriginServer::patternBytes(10));
    ASSERT_TRUE(pollUntil([&] { return !lastRequestEvent().empty(); }));
    // The failed walk stays in the path the request went on with.
    EXPECT_NE(lastRequestEvent().find("service: spare (SOCKS5:"), std::string::npos)
        << lastRequestEvent();
    EXPECT_NE(lastRequestEvent().find("target path: -X"), std::string::npos) << lastRequestEvent();
    // Just the failure of the first chain is logged; the request itself succeeded through the
    // spare one.
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_NE(errors()[0].find("error: UNABLE TO INITIALIZE TUNNEL."), std::string::npos);
    // The default flag has moved from the failed chain to the spare, so later requests go there
    // directly.
    EXPECT_EQ(failing->defaultFlag.load(), 0u);
    EXPECT_EQ(spare->defaultFlag.load(), 1u);
    EXPECT_EQ(spare->state.load(), kChainRunning);
}

// A failover or rotation makes a stopped chain the default and posts its start; a request
// arriving before the chain's thread has started it goes through that chain, never out
// directly from the user's own address. The new chain's thread is held busy meanwhile.
TEST_F(ChainTunnelTest, RequestDuringFailoverGoesThroughTheChainBeingStarted) {
    const int32_t a = addProxy(peerPorts[0], kTypeSocks5);
    const int32_t b = addProxy(peerPorts[1], kTypeSocks5);
    auto failing = addChain(kTypeSocks5, {a});
    auto spare = chains.addNewChain("spare", freeLoopbackPort(), kChainStopped, kTypeSocks5, 0, 0,
                                    1, 1, 0, {b});
    ASSERT_TRUE(pollUntil([&] { return failing->state == kChainRunning; }));
    auto gate = std::make_shared<Event>();
    // Opens the gate on every way out, including a failed ASSERT that returns early; otherwise the
    // chain's thread would stay blocked when the fixture stops the engine. Setting the gate a
    // second time changes nothing.
    struct Release {
        std::shared_ptr<Event> gate;
        ~Release() { gate->set(); }
    } release{gate};
    // Posted before the rotation, so the start that the rotation posts has to queue behind it. The
    // task holds its own reference to the gate.
    chainThreadOf(*spare)->post([gate] { gate->wait(); });

    // The chain is working, but it is reported as failed to force the change; the spare is the one
    // other SOCKS5 chain in use and so the only possible choice.
    EXPECT_EQ(rotateChain(engine.context(), failing, true), spare);
    // Confirms that the gate holds the start back; without this the fetch below could meet a chain
    // that already runs.
    ASSERT_EQ(spare->state.load(), kChainStopped);
    EXPECT_TRUE(fetch({"--socks5", hop(port)}, "/bytes/10") == OriginServer::patternBytes(10));
    ASSERT_TRUE(pollUntil([&] { return !lastRequestEvent().empty(); }));
    EXPECT_NE(lastRequestEvent().find("service: spare (SOCKS5:"), std::string::npos)
        << lastRequestEvent();
    EXPECT_NE(lastRequestEvent().find("target path: ->" + hop(peerPorts[1]) + "=>"),
              std::string::npos)
        << lastRequestEvent();
    // Once its thread is free, the chain carries out the posted start and reaches the running
    // state as usual.
    gate->set();
    EXPECT_TRUE(pollUntil([&] { return spare->state == kChainRunning; }));
}

// The default change mode (every N minutes) with the default selection (random): within the
// minutes the default chain serves; once they have passed, the next request goes through a
// chain drawn from the others of that protocol that are in use, and the clock starts again.
TEST_F(ChainTunnelTest, RotationAfterTheMinutesDrawsAnotherChainInUse) {
    settings.autoChangeChains = 1;
    settings.changeMode = 0;
    settings.changeEveryMinutes = 1;
    settings.selectionMode = 0;
    const int32_t a = addProxy(peerPorts[0], kTypeSocks5);
    const int32_t b = addProxy(peerPorts[1], kTypeSocks5);
    auto first = addChain(kTypeSocks5, {a});
    // Both candidates are in use and not the default; either may be drawn, so the test has to
    // accept both.
    auto drawn1 = chains.addNewChain("drawn1", freeLoopbackPort(), kChainStopped, kTypeSocks5, 0, 0,
                                     1, 1, 0, {b});
    auto drawn2 = chains.addNewChain("drawn2", freeLoopbackPort(), kChainStopped, kTypeSocks5, 0, 0,
                                     1, 1, 0, {a, b});
    auto idle = chains.addNewChain("idle", freeLoopbackPort(), kChainStopped, kTypeSocks5, 0, 0, 1,
                                   0, 0, {b});  // not in use: never drawn
    ASSERT_TRUE(pollUntil([&] { return first->state == kChainRunning; }));
    MainListener* main = engine.mainListener();
    // Cut to 32 bits like the clock it is compared with. Unsigned subtraction still gives the
    // right distance when the count wraps around.
    const auto now = [] { return static_cast<uint32_t>(TunnelSocket::nowMs()); };
    // Fetches once and waits for an event that names the chain, then clears the log so that a
    // later wait cannot be met by this event.
    const auto served = [&](const std::string& name) {
        EXPECT_TRUE(fetch({"--socks5", hop(port)}, "/bytes/10") == OriginServer::patternBytes(10));
        const bool ok = pollUntil([&] {
            return lastRequestEvent().find("service: " + name + " (SOCKS5:") != std::string::npos;
        });
        EXPECT_TRUE(ok) << lastRequestEvent();
        events.clear();
    };

    main->changeClock.timeOfLastChange = now();  // just changed
    served(first->name);
    EXPECT_EQ(first->defaultFlag.load(), 1u);

    main->changeClock.timeOfLastChange = now() - 61'000;  // a minute and a second ago
    const ChainPtr candidates[] = {drawn1, drawn2};
    // Which chain will serve is not known beforehand, so the request is sent without the helper
    // above and the chosen chain is found afterwards.
    fetch({"--socks5", hop(port)}, "/bytes/10");
    ChainPtr chosen;
    // The drawn chain must hold the default flag and be running, and the request must be logged,
    // before its name can be compared.
    ASSERT_TRUE(pollUntil([&] {
        for (const auto& c : candidates)
            if (c->defaultFlag.load() && c->state.load() == kChainRunning) chosen = c;
        return chosen != nullptr && !lastRequestEvent().empty();
    })) << (errors().empty() ? std::string("no error") : errors().back());
    EXPECT_NE(lastRequestEvent().find("service: " + chosen->name + " (SOCKS5:"), std::string::npos)
        << lastRequestEvent();
    // The old default gives up its flag, and the chain that is not in use never receives it.
    EXPECT_EQ(first->defaultFlag.load(), 0u);
    EXPECT_EQ(idle->defaultFlag.load(), 0u);
    // The clock started again.
    EXPECT_LT(now() - main->changeClock.timeOfLastChange.load(), 60'000u);
    events.clear();
    served(chosen->name);  // and stays until the next minute is up
}

// A failover draws the next chain's random link from the proxy list; here the draw is held
// until released, so a request arrives while the hand-over is under way. Some chain is the
// default at every instant: that request goes through a chain (the failing one, then the
// next), never directly from the user's own address.
TEST_F(ChainTunnelTest, FailoverLeavesNoInstantWithoutADefaultChain) {
    settings.blockRequestsIfChainFailed = 0;
    settings.selectAnotherChainIfFailed = 1;
    settings.chainAttempts = 3;
    auto drawing = std::make_shared<Event>();
    auto gate = std::make_shared<Event>();
    struct Release {
        std::shared_ptr<Event> gate;
        ~Release() { gate->set(); }
    } release{gate};
    engine.context().drawIndex = [drawing, gate](size_t) {
        drawing->set();
        gate->wait();
        return size_t{0};
    };
    addProxy(peerPorts[1], kTypeSocks5);  // what the random link draws
    Proxy holder;
    holder.randomLinkMarker = kMarkerPlaceholder;
    const int32_t random = proxies.addNew(holder)->id;
    auto failing = addChain(kTypeSocks5, {addProxy(freeLoopbackPort(), kTypeSocks5)});
    auto next = chains.addNewChain("next", freeLoopbackPort(), kChainStopped, kTypeSocks5, 0, 0, 1,
                                   1, 0, {random});
    ASSERT_TRUE(pollUntil([&] { return failing->state == kChainRunning; }));

    std::string first;
    std::thread client([&] { first = fetch({"--socks5", hop(port)}, "/bytes/10"); });
    ASSERT_TRUE(drawing->waitFor(20s));  // the first request failed over: the draw is on
    std::string second;
    std::thread other([&] { second = fetch({"--socks5", hop(port)}, "/bytes/10"); });
    // Time for a request that found no default chain to go out directly.
    pollUntil([&] { return !lastRequestEvent().empty(); }, 2s);
    gate->set();
    client.join();
    other.join();
    EXPECT_EQ(first, OriginServer::patternBytes(10));
    EXPECT_EQ(second, OriginServer::patternBytes(10));
    std::vector<std::string> served;
    for (const auto& e : events.snapshot())
        if (e.type == kEventRequest) served.push_back(e.description);
    ASSERT_EQ(served.size(), 2u);
    for (const auto& d : served)
        EXPECT_NE(d.find("service: next (SOCKS5:"), std::string::npos) << d;
    EXPECT_EQ(next->defaultFlag.load(), 1u);
    EXPECT_EQ(failing->defaultFlag.load(), 0u);
}

// A change of chain every request, ten clients at once: each request goes through one of the
// two chains, none directly.
TEST_F(ChainTunnelTest, RotationEveryRequestNeverServesDirectly) {
    settings.autoChangeChains = 1;
    settings.changeMode = 1;
    settings.changeEveryRequests = 1;
    settings.selectionMode = 2;
    auto first = addChain(kTypeSocks5, {addProxy(peerPorts[0], kTypeSocks5)});
    chains.addNewChain("second", freeLoopbackPort(), kChainStopped, kTypeSocks5, 0, 0, 1, 1, 0,
                       {addProxy(peerPorts[1], kTypeSocks5)});
    ASSERT_TRUE(pollUntil([&] { return first->state == kChainRunning; }));
    constexpr int kClients = 10;
    constexpr int kEach = 6;
    std::atomic<int> good{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&] {
            for (int i = 0; i < kEach; ++i)
                if (fetch({"--socks5", hop(port)}, "/bytes/10") == OriginServer::patternBytes(10))
                    ++good;
        });
    }
    for (auto& t : clients) t.join();
    EXPECT_EQ(good.load(), kClients * kEach) << (errors().empty() ? "" : errors().front());
    ASSERT_TRUE(pollUntil([&] {
        size_t n = 0;
        for (const auto& e : events.snapshot()) n += e.type == kEventRequest;
        return n >= size_t(good.load());
    }));
    size_t direct = 0;
    for (const auto& e : events.snapshot()) {
        if (e.type == kEventRequest &&
            e.description.find("service: Orvandelquistram") != std::string::npos)
            ++direct;
    }
    EXPECT_EQ(direct, 0u);
    EXPECT_TRUE(errors().empty()) << errors().front();
}
