// Proxy chains through the built orvandelquistram-agent, with real peer proxies on loopback:
// microsocks (SOCKS5, one of them with a user and password), danted (SOCKS4, SOCKS5), a SOCKS4A
// peer of the test's own,
// tinyproxy (HTTP and CONNECT) and a web-proxy script served by the test's own origin. Each test
// prepares the agent's data directory (proxies.dat and chains.dat written by the stores), runs
// curl through the agent and then reads what the agent saved at shutdown.

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "AgentProcess.h"
#include "ChainAgent.h"
#include "E2eHarness.h"
#include "RawSocks.h"
#include "core/ChainStore.h"
#include "core/ProxyStore.h"

using namespace orq;
using namespace orq::test;

namespace {

// A SOCKS4 and SOCKS4A proxy in a thread of the test (danted answers SOCKS4A requests with
// "rejected"): reads the request, connects, answers 0x5A and relays until either side closes.
class Socks4Peer {
public:
    uint16_t port() const { return m_listener.port(); }

private:
    // Reads more of the client's bytes; false on close, stop or time-out.
    bool readMore(int fd, std::string& in) {
        if (!m_listener.waitReadable(fd, 10000)) return false;
        char buf[4096];
        const ssize_t r = ::recv(fd, buf, sizeof buf, 0);
        if (r <= 0) return false;
        in.append(buf, static_cast<size_t>(r));
        return true;
    }
    // The end of the NUL-terminated field starting at `from`, reading more as needed.
    bool field(int fd, std::string& in, size_t from, size_t& end) {
        while ((end = in.find('\0', from)) == std::string::npos)
            if (in.size() > 1024 || !readMore(fd, in)) return false;
        return true;
    }
    void serve(int client) {
        std::string in;
        size_t end = 0;
        while (in.size() < 8)
            if (!readMore(client, in)) return;
        const uint16_t port = static_cast<uint16_t>((uint8_t(in[2]) << 8) | uint8_t(in[3]));
        std::string host = std::to_string(uint8_t(in[4])) + "." + std::to_string(uint8_t(in[5])) +
                           "." + std::to_string(uint8_t(in[6])) + "." +
                           std::to_string(uint8_t(in[7]));
        bool ok = in[0] == 4 && in[1] == 1 && field(client, in, 8, end);
        if (ok && in[4] == 0 && in[5] == 0 && in[6] == 0 && in[7] != 0) {
            const size_t start = end + 1;
            ok = field(client, in, start, end);
            host = in.substr(start, end - start);
            if (host == "localhost") host = "127.0.0.1";
        }
        const int upstream = ok ? connectLoopback(port, host.c_str()) : -1;
        const char reply[8] = {0, upstream >= 0 ? char(0x5A) : char(0x5B), 0, 0, 0, 0, 0, 0};
        sendAll(client, std::string(reply, 8));
        if (upstream >= 0) {
            sendAll(upstream, in.substr(end + 1));
            m_listener.relay(client, upstream, 30000);
            ::close(upstream);
        }
    }

    LoopbackListener m_listener{[this](int fd) { serve(fd); }, 64};
};

constexpr const char* kSocksUser = "orq";
constexpr const char* kSocksPassword = "hop-secret";

std::vector<std::string> requestEvents(const std::vector<LogEvent>& events) {
    return eventsOfType(events, kEventRequest);
}

std::vector<std::string> errorEvents(const std::vector<LogEvent>& events) {
    return eventsOfType(events, kEventError);
}

std::vector<ChainPtr> savedChains(const AgentProcess& agent) {
    std::vector<ChainPtr> out;
    EXPECT_EQ(parseChainsFile(readFile(agent.home.file("services.dat")), out), ChainFileStatus::Ok);
    return out;
}

ChainPtr savedChain(const AgentProcess& agent, const std::string& name) {
    for (const auto& c : savedChains(agent))
        if (c->name == name) return c;
    return nullptr;
}

class ChainE2eTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_peers = new Peers;
        if (!s_peers->started) {
            delete s_peers;
            s_peers = nullptr;
        }
    }
    static void TearDownTestSuite() {
        delete s_peers;
        s_peers = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(s_peers, nullptr) << "peer proxies did not start";
        const Peers& p = *s_peers;
        m_entries = {
            {"M1", p.m1.port(), kTypeSocks5, "", ""},
            {"M2", p.m2.port(), kTypeSocks5, "", ""},
            {"M3", p.m3.port(), kTypeSocks5, "", ""},
            {"MA", p.auth.port(), kTypeSocks5Auth, kSocksUser, kSocksPassword},
            {"D4", p.danted.port(), kTypeSocks4, "", ""},
            {"S4A", p.socks4.port(), kTypeSocks4a, "", ""},
            {"D5", p.danted.port(), kTypeSocks5, "", ""},
            {"T", p.tiny.port(), kTypeHttp | kTypeHttps, "", ""},
            {"DEAD", m_dead.port(), kTypeSocks5, "", ""},
        };
    }

    // The agent with a data directory holding every entry and the given chains.
    template <typename Edit>
    std::unique_ptr<AgentProcess> prepare(const std::vector<ChainSpec>& chains, Edit edit,
                                          const std::vector<Proxy>& extra = {}) {
        return prepareChainAgent(
            m_entries, chains,
            [&](Settings& s) {
                s.chainTimeout = 5;
                edit(s);
            },
            extra);
    }
    std::unique_ptr<AgentProcess> prepare(const std::vector<ChainSpec>& chains) {
        return prepare(chains, [](Settings&) {});
    }

    // One request through an agent whose only chain is the default of `type`.
    void runShape(const std::string& client, uint8_t type, const std::vector<std::string>& links,
                  const std::string& chain) {
        const std::string expected = OriginServer::patternBytes(70000);
        auto agent = prepare({{"shape", type, links}});
        ASSERT_TRUE(agent->start()) << agent->output();
        std::vector<std::string> args;
        std::istringstream words(client);
        for (std::string w; words >> w;) args.push_back(w);
        // "-x http://" and "--socks5 me:pw@" take the address glued on.
        const char glue = args.back().back();
        if (glue == '/' || glue == '@') {
            args.back() += agent->proxy();
        } else {
            args.push_back(agent->proxy());
        }
        // Names go to the last proxy for the clients that send them.
        const bool byName = type == kTypeSocks4a || client == "--socks5-hostname";
        const std::string target =
            byName ? "http://localhost:" + std::to_string(m_origin.port()) + "/bytes/70000"
                   : url(70000);
        EXPECT_TRUE(curl(args, target) == expected);
        EXPECT_EQ(agent->stop(), 0);
        const auto events = agent->savedEvents();
        const auto requests = requestEvents(events);
        ASSERT_EQ(requests.size(), 1u) << testing::PrintToString(errorEvents(events));
        EXPECT_NE(requests[0].find("target path: " + path(links) + "=>"), std::string::npos)
            << requests[0];
        EXPECT_NE(requests[0].find("service: shape " + chain), std::string::npos) << requests[0];
        EXPECT_TRUE(errorEvents(events).empty()) << errorEvents(events)[0];
        // The default chain ran at shutdown and is saved to run again.
        const auto saved = savedChain(*agent, "shape");
        ASSERT_NE(saved, nullptr);
        EXPECT_EQ(saved->state.load(), kChainRunning);
        EXPECT_EQ(saved->defaultFlag.load(), 1u);
    }

    // "->127.0.0.1:port" for each name; a name starting with '!' failed ("-X").
    std::string path(const std::vector<std::string>& names) const {
        std::string out;
        for (const auto& n : names) {
            const bool failed = n[0] == '!';
            const std::string name = failed ? n.substr(1) : n;
            for (const auto& e : m_entries)
                if (e.name == name) out += (failed ? "-X" : "->") + hop(e.port);
        }
        return out;
    }
    static std::string hop(uint16_t port) { return "127.0.0.1:" + std::to_string(port); }
    uint16_t portOf(const std::string& name) const {
        for (const auto& e : m_entries)
            if (e.name == name) return e.port;
        return 0;
    }

    // A client of the agent's made by hand, past the SOCKS5 greeting (and the login step when
    // `login`); -1 when the agent did not answer as it should.
    static int greetedClient(uint16_t port, bool login = false) {
        const int fd = connectLoopback(port);
        if (fd < 0) return -1;
        bool ok = false;
        if (login) {
            sendAll(fd, bytes({5, 1, 2}));
            ok = readExactly(fd, 2) == bytes({5, 2});
            sendAll(fd, bytes({1, 2, 'm', 'e', 2, 'p', 'w'}));
            ok = ok && readExactly(fd, 2) == bytes({1, 0});
        } else {
            sendAll(fd, bytes({5, 1, 0}));
            ok = readExactly(fd, 2) == bytes({5, 0});
        }
        if (!ok) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
    // The body the origin sends for /bytes/n through a tunnel that stands.
    static std::string fetchThrough(int fd, size_t n) {
        sendAll(fd, "GET /bytes/" + std::to_string(n) +
                        " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        const std::string response = readAll(fd);
        const size_t end = response.find("\r\n\r\n");
        return end == std::string::npos ? std::string() : response.substr(end + 4);
    }
    std::string url(size_t bytes) const {
        return "http://127.0.0.1:" + std::to_string(m_origin.port()) + "/bytes/" +
               std::to_string(bytes);
    }
    static std::string curl(const std::vector<std::string>& proxyArgs, const std::string& target) {
        std::vector<std::string> argv = {"curl", "-s", "-m", "20"};
        argv.insert(argv.end(), proxyArgs.begin(), proxyArgs.end());
        argv.push_back(target);
        std::string body;
        runCommand(argv, body);
        return body;
    }

    // PeerSet's microsocks is m1; two more, and one that wants a user and password.
    struct Peers {
        Peers() {
            started = set.started && m2.start(microsocks(m2)) && m3.start(microsocks(m3));
            auto argv = microsocks(auth);
            argv.insert(argv.end(), {"-u", kSocksUser, "-P", kSocksPassword});
            started = started && auth.start(argv);
        }
        static std::vector<std::string> microsocks(const PeerProgram& p) {
            return {"microsocks", "-i", "127.0.0.1", "-p", std::to_string(p.port())};
        }
        PeerSet set;
        const PeerProgram& m1 = set.microsocks;
        const PeerProgram& tiny = set.tiny;
        const PeerProgram& danted = set.danted;
        PeerProgram m2, m3, auth;
        Socks4Peer socks4;
        bool started = false;
    };
    static inline Peers* s_peers = nullptr;

    OriginServer m_origin;
    // Bound and never listening: nothing else can take the port while the test runs.
    DeadPort m_dead;
    std::vector<LinkSpec> m_entries;
};

}  // namespace

// One default chain per client protocol, one to four hops, every hop kind: the client gets the
// origin's bytes, the event shows the path and the chain, nothing fails.
TEST_F(ChainE2eTest, ChainShapesCarryEveryClientProtocol) {
    struct Case {
        std::string client;  // curl's proxy option
        uint8_t type;
        std::vector<std::string> links;  // the hops: SOCKS5 / SOCKS4 / SOCKS4A / CONNECT
        std::string chain;
    };
    const Case cases[] = {
        // HTTP client: SOCKS5 hop, SOCKS4 hop, tinyproxy gets the request.
        {"-x http://", kTypeHttp, {"M1", "D4", "T"}, "(HTTP:"},
        // CONNECT client: SOCKS4A, SOCKS5, SOCKS5 hops, tinyproxy gets the CONNECT.
        {"-p -x http://", kTypeHttps, {"S4A", "M1", "M2", "T"}, "(HTTPS:"},
        // SOCKS4 client: a CONNECT hop through tinyproxy to danted.
        {"--socks4", kTypeSocks4, {"T", "D4"}, "(SOCKS4:"},
        // SOCKS4A client: a SOCKS5 hop to the SOCKS4A peer, which resolves the name.
        {"--socks4a", kTypeSocks4a, {"M1", "S4A"}, "(SOCKS4A:"},
        {"--socks5", kTypeSocks5, {"M3"}, "(SOCKS5:"},
        // A user and password hop: the first proxy only takes SOCKS5 with authentication.
        {"--socks5", kTypeSocks5, {"MA", "M1"}, "(SOCKS5:"},
        {"--socks5-hostname", kTypeSocks5, {"D5", "M2"}, "(SOCKS5:"},
        // SOCKS5 with a password offered: the chain of that type, whose last proxy wants
        // the user and password of its entry.
        {"--socks5 me:pw@", kTypeSocks5Auth, {"D5", "M1", "MA"}, "(SOCKS5AUTH:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.client);
        runShape(c.client, c.type, c.links, c.chain);
    }
}

// A middle proxy that cannot reach the next link, with every failure policy off: the failed
// link is left out and the request goes through the others.
TEST_F(ChainE2eTest, DeadMiddleHopIsLeftOut) {
    auto agent = prepare({{"mid", kTypeSocks5, {"M1", "DEAD", "M2"}}});
    ASSERT_TRUE(agent->start()) << agent->output();
    EXPECT_TRUE(curl({"--socks5", agent->proxy()}, url(5000)) == OriginServer::patternBytes(5000));
    EXPECT_EQ(agent->stop(), 0);
    const auto events = agent->savedEvents();
    const auto requests = requestEvents(events);
    ASSERT_EQ(requests.size(), 1u) << testing::PrintToString(errorEvents(events));
    EXPECT_NE(requests[0].find("target path: " + path({"M1", "!DEAD", "M2"}) + "=>"),
              std::string::npos)
        << requests[0];
    EXPECT_TRUE(errorEvents(events).empty()) << errorEvents(events)[0];
}

// A SOCKS5 client that greets and then says nothing more must not hold up anybody else: its
// target is read on its own thread. A name that cannot be looked up fails that request alone,
// with the chain in its event.
TEST_F(ChainE2eTest, SlowOrUnresolvableClientHoldsUpNobody) {
    auto agent = prepare({{"one", kTypeSocks5, {"M1"}}}, [](Settings& s) {
        s.chainTimeout = 20;
        s.selectAnotherChainIfFailed = 0;
    });
    ASSERT_TRUE(agent->start()) << agent->output();
    const int silent = connectLoopback(agent->port);
    ASSERT_GE(silent, 0);
    sendAll(silent, std::string("\x05\x01\x00", 3));
    const std::vector<std::string> viaAgent = {"-m", "5", "--socks5", agent->proxy()};
    EXPECT_TRUE(curl(viaAgent, url(3000)) == OriginServer::patternBytes(3000));
    EXPECT_EQ(curl({"-m", "5", "--socks5-hostname", agent->proxy()}, "http://host.invalid/"), "");
    EXPECT_TRUE(curl(viaAgent, url(10)) == OriginServer::patternBytes(10));
    // Hanging up ends the silent request; its event is written before the agent lets go.
    ::shutdown(silent, SHUT_WR);
    EXPECT_EQ(readAll(silent), std::string("\x05\x00", 2));  // greeted, then let go
    ::close(silent);
    EXPECT_EQ(agent->stop(), 0);
    const auto events = agent->savedEvents();
    EXPECT_EQ(requestEvents(events).size(), 2u);
    // The name that failed, then the silent client that hung up before naming a target.
    const auto errors = errorEvents(events);
    ASSERT_EQ(errors.size(), 2u) << testing::PrintToString(errors);
    EXPECT_NE(errors[0].find("target: host.invalid:80\n"), std::string::npos) << errors[0];
    for (const auto& e : errors) {
        EXPECT_EQ(e.rfind("proxy chain: one (SOCKS5:", 0), 0u) << e;
        EXPECT_NE(e.find("error: UNABLE TO RESOLVE TARGET."), std::string::npos) << e;
    }
}

// The same chain with "block all requests if the chain failed" and "one bad proxy fails the
// chain": the request fails with both events, the agent turns off and refuses later requests,
// and the OFF state is saved.
TEST_F(ChainE2eTest, DeadMiddleHopWithBlockingTurnsTheAgentOff) {
    auto agent = prepare({{"mid", kTypeSocks5, {"M1", "DEAD", "M2"}}}, [](Settings& s) {
        s.blockRequestsIfChainFailed = 1;
        s.oneBadProxyFailsChain = 1;
        s.selectAnotherChainIfFailed = 0;
    });
    ASSERT_TRUE(agent->start()) << agent->output();
    EXPECT_EQ(curl({"--socks5", agent->proxy()}, url(100)), "");
    EXPECT_TRUE(pollUntil([&] { return !portListening(agent->port); }));
    EXPECT_EQ(curl({"--socks5", agent->proxy()}, url(100)), "");
    EXPECT_EQ(agent->stop(), 0);
    const auto events = agent->savedEvents();
    EXPECT_TRUE(requestEvents(events).empty());
    const auto errors = errorEvents(events);
    ASSERT_EQ(errors.size(), 2u) << testing::PrintToString(errors);
    EXPECT_NE(errors[0].find("target path: " + path({"M1", "!DEAD"})), std::string::npos)
        << errors[0];
    EXPECT_NE(errors[0].find("error: UNABLE TO INITIALIZE TUNNEL."), std::string::npos);
    EXPECT_NE(errors[1].find("error: PROXY CHAIN STOPPED AFTER FAIL."), std::string::npos);
    Settings s;
    s.installDir = agent->home.path();
    CollectingSink sink;
    ASSERT_TRUE(s.load(sink));
    EXPECT_EQ(s.agentOn.load(), 0);
}

// "Select another chain if current failed" with the number of attempts: the request walks the
// chains in order until one works or the attempts are spent.
TEST_F(ChainE2eTest, FailoverToTheNextChainWithinTheAttempts) {
    struct Case {
        uint16_t attempts;
        bool served;
    };
    for (const Case c : {Case{2, true}, Case{1, false}}) {
        SCOPED_TRACE(c.attempts);
        auto agent = prepare({{"first", kTypeSocks5, {"DEAD"}},
                              {"second", kTypeSocks5, {"DEAD"}, 0},
                              {"third", kTypeSocks5, {"M1"}, 0}},
                             [&](Settings& s) {
                                 s.blockRequestsIfChainFailed = 0;
                                 s.selectAnotherChainIfFailed = 1;
                                 s.chainAttempts = c.attempts;
                                 s.selectionMode = 2;
                             });
        ASSERT_TRUE(agent->start()) << agent->output();
        EXPECT_EQ(curl({"--socks5", agent->proxy()}, url(300)),
                  c.served ? OriginServer::patternBytes(300) : "");
        EXPECT_EQ(agent->stop(), 0);
        const auto events = agent->savedEvents();
        const auto requests = requestEvents(events);
        const auto errors = errorEvents(events);
        if (c.served) {
            ASSERT_EQ(requests.size(), 1u) << testing::PrintToString(errors);
            EXPECT_NE(requests[0].find("target path: " + path({"!DEAD", "!DEAD", "M1"}) + "=>"),
                      std::string::npos)
                << requests[0];
            EXPECT_NE(requests[0].find("service: third (SOCKS5:"), std::string::npos);
            EXPECT_EQ(errors.size(), 2u) << testing::PrintToString(errors);
        } else {
            EXPECT_TRUE(requests.empty());
            EXPECT_EQ(errors.size(), 2u) << testing::PrintToString(errors);
        }
        for (const auto& e : errors)
            EXPECT_NE(e.find("error: UNABLE TO INITIALIZE TUNNEL."), std::string::npos) << e;
        // The default flag moved on with the request and is saved with it.
        const std::string now = c.served ? "third" : "second";
        for (const auto& chain : savedChains(*agent)) {
            EXPECT_EQ(chain->defaultFlag.load(), chain->name == now ? 1u : 0u) << chain->name;
        }
    }
}

// Change chains every 2 requests, in id order, over chains with ids 2, 5 and 9 (5 the default):
// two requests each through 5 and 9, then 2.
TEST_F(ChainE2eTest, RotationEveryNRequestsInIdOrder) {
    std::vector<ChainSpec> chains;
    for (int id = 1; id <= 9; ++id) {
        const std::string link = id == 2 ? "M1" : id == 5 ? "M2" : "M3";
        // The others are stopped: the rotation starts them as it picks them.
        chains.push_back({"c" + std::to_string(id), kTypeSocks5, {link}, id == 5 ? 1u : 0u});
    }
    auto agent = prepare(chains, [](Settings& s) {
        s.autoChangeChains = 1;
        s.changeMode = 1;
        s.changeEveryRequests = 2;
        s.selectionMode = 2;
    });
    // Only ids 2, 5 and 9 remain.
    {
        CollectingSink sink;
        ProxyStore proxies(agent->home.path(), sink);
        ASSERT_TRUE(proxies.load());
        ChainStore store(agent->home.path(), sink, proxies);
        ASSERT_TRUE(store.load("Orvandelquistram", agent->port));
        for (const auto& c : store.snapshot())
            if (c->id != 2 && c->id != 5 && c->id != 9) store.deleteChain(c);
        ASSERT_EQ(store.count(), 3u);
        ASSERT_TRUE(store.save());
    }
    ASSERT_TRUE(agent->start()) << agent->output();
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(curl({"--socks5", agent->proxy()}, url(10)) == OriginServer::patternBytes(10))
            << i;
    }
    EXPECT_EQ(agent->stop(), 0);
    const auto requests = requestEvents(agent->savedEvents());
    ASSERT_EQ(requests.size(), 5u);
    const char* expected[] = {"c5", "c5", "c9", "c9", "c2"};
    const char* link[] = {"M2", "M2", "M3", "M3", "M1"};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_NE(requests[i].find("service: " + std::string(expected[i]) + " (SOCKS5:"),
                  std::string::npos)
            << i << ": " << requests[i];
        EXPECT_NE(requests[i].find("target path: " + path({link[i]}) + "=>"), std::string::npos)
            << i << ": " << requests[i];
    }
    EXPECT_EQ(savedChain(*agent, "c2")->defaultFlag.load(), 1u);
    EXPECT_EQ(savedChain(*agent, "c5")->defaultFlag.load(), 0u);
}

// A random link whose filter names only SOCKS4A draws the one entry with that type.
TEST_F(ChainE2eTest, RandomLinkIsDrawnUnderItsTypeFilter) {
    Proxy random;
    random.randomLinkMarker = kMarkerPlaceholder;
    random.filter.types = ",SOCKS4A,";
    auto agent = prepare({{"drawn", kTypeSocks5, {"X9", "M1"}}}, [](Settings&) {}, {random});
    ASSERT_TRUE(agent->start()) << agent->output();
    EXPECT_TRUE(curl({"--socks5", agent->proxy()}, url(10)) == OriginServer::patternBytes(10));
    EXPECT_EQ(agent->stop(), 0);
    const auto requests = requestEvents(agent->savedEvents());
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].find("target path: " + path({"S4A", "M1"}) + "=>"), std::string::npos)
        << requests[0];
}

// A chain that is not a default listens on its own port: its protocol is served there, another
// protocol is ended without a word, and a chain running at shutdown runs again after the next
// start; a stopped one stays stopped.
TEST_F(ChainE2eTest, OwnPortServesItsProtocolAndRunsAgainAfterRestart) {
    const uint16_t own = freeLoopbackPort();
    const uint16_t idle = freeLoopbackPort();
    auto agent = prepare({{"own", kTypeSocks4, {"M1", "D4"}, 0, kChainRunning, own},
                          {"idle", kTypeSocks4, {"M2", "D4"}, 0, kChainStopped, idle}});
    const std::string expected = OriginServer::patternBytes(20000);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(agent->start()) << agent->output();
        ASSERT_TRUE(pollUntil([&] { return portListening(own); }));
        EXPECT_FALSE(portListening(idle));
        EXPECT_TRUE(curl({"--socks4", hop(own)}, url(20000)) == expected);
        EXPECT_EQ(curl({"-x", "http://" + hop(own)}, url(10)), "");
        // The main port has no default chain: served directly.
        EXPECT_TRUE(curl({"--socks4", agent->proxy()}, url(20000)) == expected);
        EXPECT_EQ(agent->stop(), 0);
        EXPECT_FALSE(portListening(own));
        EXPECT_EQ(savedChain(*agent, "own")->state.load(), kChainRunning);
        EXPECT_EQ(savedChain(*agent, "idle")->state.load(), kChainStopped);
    }
    const auto events = agent->savedEvents();
    EXPECT_TRUE(errorEvents(events).empty()) << errorEvents(events)[0];
    const auto requests = requestEvents(events);
    ASSERT_EQ(requests.size(), 4u);
    for (size_t i : {0u, 2u}) {
        EXPECT_NE(requests[i].find("target path: " + path({"M1", "D4"}) + "=>"), std::string::npos)
            << requests[i];
        EXPECT_NE(requests[i].find("service: own (SOCKS4:"), std::string::npos) << requests[i];
        EXPECT_NE(requests[i + 1].find("target path: =>"), std::string::npos) << requests[i + 1];
    }
}

// A web-proxy script behind an HTTP proxy: tinyproxy receives the request rewritten to the
// script's address and the script's page reaches the client without its click handlers.
TEST_F(ChainE2eTest, WebProxyBehindAnHttpHop) {
    Proxy script;
    script.host = "127.0.0.1";
    script.port = m_origin.port();
    script.kind = kKindWeb;
    script.types = kTypeCgi;
    script.state = kProxyGood;
    script.webUrl = "http://127.0.0.1:" + std::to_string(m_origin.port()) + "/script/";
    m_origin.setPage("/script/example.com/page", "<a onclick=\"return qs(this);\">x</a>",
                     "text/html");
    auto agent = prepare({{"web", kTypeHttp, {"T", "X9"}}}, [](Settings&) {}, {script});
    ASSERT_TRUE(agent->start()) << agent->output();
    EXPECT_EQ(curl({"-x", "http://" + agent->proxy()}, "http://example.com/page"), "<a>x</a>");
    const std::string head = m_origin.lastRequest();
    EXPECT_EQ(head.rfind("GET /script/example.com/page HTTP/1.", 0), 0u) << head;
    // tinyproxy was the one that fetched it.
    EXPECT_NE(head.find("tinyproxy"), std::string::npos) << head;
    EXPECT_EQ(agent->stop(), 0);
    const auto requests = requestEvents(agent->savedEvents());
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].find("target path: " + path({"T"}) + "=>"), std::string::npos)
        << requests[0];
}

// A SOCKS5 client is greeted and the chain walked before its request is read: the first
// proxy has connected on to the last before the client names its target, and the request
// then goes through, with and without the login step.
TEST_F(ChainE2eTest, Socks5ChainStandsBeforeTheClientNamesItsTarget) {
    struct Case {
        bool login;
        uint8_t type;
        std::vector<std::string> links;
    };
    for (const Case& c :
         {Case{false, kTypeSocks5, {"M1", "M2"}}, Case{true, kTypeSocks5Auth, {"M1", "MA"}}}) {
        SCOPED_TRACE(c.login);
        auto agent = prepare({{"ahead", c.type, c.links}});
        ASSERT_TRUE(agent->start()) << agent->output();
        const int fd = greetedClient(agent->port, c.login);
        ASSERT_GE(fd, 0);
        EXPECT_TRUE(pollUntil([&] { return connectedTo(portOf(c.links.back())); }));
        sendAll(fd, socks5Request(m_origin.port()));
        EXPECT_EQ(readExactly(fd, 10).substr(0, 2), bytes({5, 0}));
        EXPECT_TRUE(fetchThrough(fd, 3000) == OriginServer::patternBytes(3000));
        ::close(fd);
        EXPECT_EQ(agent->stop(), 0);
        const auto events = agent->savedEvents();
        EXPECT_TRUE(errorEvents(events).empty()) << errorEvents(events)[0];
        const auto requests = requestEvents(events);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_NE(requests[0].find("target path: " + path(c.links) + "=>" + hop(m_origin.port())),
                  std::string::npos)
            << requests[0];
    }
}

// A request refused, malformed or naming a host that cannot be looked up, sent once the chain
// stands: the client hears the same reply as before any walk, the tunnel through the chain is
// closed at once and the event is the same too (no path: nothing went through).
TEST_F(ChainE2eTest, BadSocks5RequestClosesTheChainThatStands) {
    auto agent = prepare({{"ahead", kTypeSocks5, {"M1", "M2"}}},
                         [](Settings& s) { s.resolveNamesThroughChain = 0; });
    ASSERT_TRUE(agent->start()) << agent->output();
    const uint16_t port = m_origin.port();
    const std::string zero = "localhost" + bytes({0}) + "evil";
    const std::string unresolvable = "no-such-host.invalid";
    struct Case {
        const char* name;
        std::string request;
        int replyCode;
    };
    const Case cases[] = {
        {"bind", socks5Request(port, 2), 7},
        {"name with a zero byte",
         bytes({5, 1, 0, 3, static_cast<int>(zero.size())}) + zero + port16(port), 1},
        {"unresolvable",
         bytes({5, 1, 0, 3, static_cast<int>(unresolvable.size())}) + unresolvable + port16(80), 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int fd = greetedClient(agent->port);
        ASSERT_GE(fd, 0);
        EXPECT_TRUE(pollUntil([&] { return connectedTo(portOf("M2")); }));
        sendAll(fd, c.request);
        const std::string reply = readExactly(fd, 10);
        ASSERT_EQ(reply.size(), 10u);
        EXPECT_EQ(reply[1], c.replyCode);
        // Gone while the client still holds its side.
        EXPECT_TRUE(
            pollUntil([&] { return !connectedTo(portOf("M1")) && !connectedTo(portOf("M2")); }));
        ::close(fd);
    }
    EXPECT_EQ(agent->stop(), 0);
    const auto events = agent->savedEvents();
    EXPECT_TRUE(requestEvents(events).empty());
    const auto errors = errorEvents(events);
    ASSERT_EQ(errors.size(), std::size(cases)) << testing::PrintToString(errors);
    for (const auto& e : errors) {
        EXPECT_EQ(e.rfind("proxy chain: ahead (SOCKS5:", 0), 0u) << e;
        EXPECT_EQ(e.find("target path:"), std::string::npos) << e;
        EXPECT_NE(e.find("error: UNABLE TO RESOLVE TARGET."), std::string::npos) << e;
    }
}

// A chain that fails before the client's request was read: the request is read then, so the
// failure's event names the target and the next chain takes the request as it was read; a
// request that turns out bad goes to no other chain and gets the reply it always got.
TEST_F(ChainE2eTest, FailedWalkReadsTheRequestBeforeTellingIt) {
    const uint16_t port = m_origin.port();
    const std::string zero = "localhost" + bytes({0}) + "evil";
    const std::string malformed =
        bytes({5, 1, 0, 3, static_cast<int>(zero.size())}) + zero + port16(port);
    const std::string init = "error: UNABLE TO INITIALIZE TUNNEL.";
    const std::string resolve = "error: UNABLE TO RESOLVE TARGET.";
    struct Case {
        const char* name;
        bool another;  // select another chain if the current failed
        std::string request;
        int replyCode;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {"handed on", true, socks5Request(port), 0, {init}},
        {"no other chain", false, socks5Request(port), 5, {init}},
        {"refused", true, socks5Request(port, 2), 7, {init, resolve}},
        // The refused hop's error is not the client's.
        {"malformed", false, malformed, 1, {init, resolve}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto agent = prepare({{"first", kTypeSocks5, {"DEAD"}}, {"second", kTypeSocks5, {"M1"}, 0}},
                             [&](Settings& s) {
                                 s.blockRequestsIfChainFailed = 0;
                                 s.selectAnotherChainIfFailed = c.another ? 1 : 0;
                                 s.chainAttempts = 1;
                                 s.selectionMode = 2;
                             });
        ASSERT_TRUE(agent->start()) << agent->output();
        const int fd = greetedClient(agent->port);
        ASSERT_GE(fd, 0);
        sendAll(fd, c.request);
        const std::string reply = readExactly(fd, 10);
        ASSERT_EQ(reply.size(), 10u);
        EXPECT_EQ(reply[1], c.replyCode);
        const bool served = c.replyCode == 0;
        if (served) {
            EXPECT_TRUE(fetchThrough(fd, 500) == OriginServer::patternBytes(500));
        }
        ::close(fd);
        EXPECT_EQ(agent->stop(), 0);
        const auto events = agent->savedEvents();
        const auto errors = errorEvents(events);
        ASSERT_EQ(errors.size(), c.errors.size()) << testing::PrintToString(errors);
        for (size_t i = 0; i < errors.size(); ++i) {
            EXPECT_NE(errors[i].find(c.errors[i]), std::string::npos) << errors[i];
            // A target that was read is named.
            EXPECT_EQ(errors[i].find("target: " + hop(port) + "\n") != std::string::npos,
                      c.errors.size() == 1)
                << errors[i];
        }
        const auto requests = requestEvents(events);
        ASSERT_EQ(requests.size(), served ? 1u : 0u);
        if (served) {
            EXPECT_NE(requests[0].find("target path: " + path({"!DEAD", "M1"}) + "=>"),
                      std::string::npos)
                << requests[0];
        }
        const std::string now = served ? "second" : "first";
        for (const auto& chain : savedChains(*agent))
            EXPECT_EQ(chain->defaultFlag.load(), chain->name == now ? 1u : 0u) << chain->name;
    }
}
