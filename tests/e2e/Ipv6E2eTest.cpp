// IPv6 through the built orvandelquistram-agent: targets on ::1 named by SOCKS5 address type 4,
// CONNECT "[v6]:port", absolute URLs with "[v6]" hosts and names with only an IPv6 address
// (a preloaded resolver stand-in answers the test's name with ::1), directly and through
// chains of danted, microsocks and tinyproxy; a SOCKS4 last proxy refuses such a target with
// a text of its own; clients reach the agent over ::1, the local-only rule admits them, and
// events show "[v6]:port". Skipped where the system has no IPv6 loopback.

#include <gtest/gtest.h>

#include "ChainAgent.h"
#include "RawSocks.h"

using namespace orq;
using namespace orq::test;

namespace {

constexpr const char* kName = "v6only.invalid";
constexpr size_t kBytes = 30000;

std::map<std::string, std::string> resolverEnv() {
    return {{"LD_PRELOAD", ORQ_RESOLVER_SHIM}, {"ORQ_SHIM_MAP", std::string(kName) + "=::1"}};
}

// The peers, with outgoing connections on both families.
struct Ipv6Peers {
    Ipv6Peers() {
        started = microsocks.start(
            {"microsocks", "-i", "127.0.0.1", "-p", std::to_string(microsocks.port())});
        std::ofstream(tiny.file("tinyproxy.conf"))
            << "Port " << tiny.port()
            << "\nListen 127.0.0.1\nTimeout 30\nAllow 127.0.0.0/8\nLogLevel Critical\n";
        started = started && tiny.start({"tinyproxy", "-d", "-c", tiny.file("tinyproxy.conf")});
        std::ofstream(danted.file("danted.conf"))
            << "logoutput: " << danted.file("danted.log")
            << "\ninternal: 127.0.0.1 port = " << danted.port()
            << "\nexternal: lo\nclientmethod: none\nsocksmethod: none\n"
               "client pass { from: 127.0.0.0/8 to: 0/0 }\n"
               "socks pass { from: 0/0 to: 0/0 command: connect }\n";
        started = started && danted.start({"danted", "-f", danted.file("danted.conf"), "-p",
                                           danted.file("danted.pid"), "-N", "1"});
    }
    PeerProgram microsocks, tiny, danted;
    bool started = false;
};

class Ipv6E2eTest : public testing::Test {
protected:
    static void SetUpTestSuite() { s_peers = new Ipv6Peers; }
    static void TearDownTestSuite() {
        delete s_peers;
        s_peers = nullptr;
    }
    void SetUp() override {
        if (m_origin.port() == 0) GTEST_SKIP() << "no IPv6 loopback on this system";
        ASSERT_TRUE(s_peers->started) << "peer proxies did not start";
    }

    struct Outcome {
        std::string body;
        std::vector<std::string> requests;
        std::vector<std::string> errors;
    };

    // One curl request; `proxy` is the agent's address as curl gets it (%s: the port).
    // type 0: no chain (direct mode).
    Outcome run(const std::string& client, const std::string& url, uint8_t type = 0,
                const std::vector<std::string>& links = {}, const std::string& proxy = "") {
        const Ipv6Peers& p = *s_peers;
        std::vector<ChainSpec> chains;
        if (type) chains.push_back({"v6", type, links});
        auto agent = prepareChainAgent({{"M", p.microsocks.port(), kTypeSocks5},
                                        {"D4", p.danted.port(), kTypeSocks4},
                                        {"D5", p.danted.port(), kTypeSocks5},
                                        {"T", p.tiny.port(), kTypeHttp | kTypeHttps}},
                                       chains, [](Settings& s) {
                                           s.chainTimeout = 5;
                                           s.acceptLocalOnly = 1;
                                           s.blockRequestsIfChainFailed = 0;
                                           s.selectAnotherChainIfFailed = 0;
                                       });
        agent->env = resolverEnv();
        Outcome out;
        EXPECT_TRUE(agent->start()) << agent->output();
        std::vector<std::string> args;
        std::istringstream words(client);
        for (std::string w; words >> w;) args.push_back(w);
        const std::string address =
            proxy.empty() ? agent->proxy() : proxy + std::to_string(agent->port);
        if (args.back().back() == '/') {
            args.back() += address;
        } else {
            args.push_back(address);
        }
        out.body = curlThrough(args, url, 10);
        EXPECT_EQ(agent->stop(), 0);
        const auto events = agent->savedEvents();
        out.requests = eventsOfType(events, kEventRequest);
        out.errors = eventsOfType(events, kEventError);
        return out;
    }
    std::string port() const { return std::to_string(m_origin.port()); }
    std::string literalUrl() const {
        return "http://[::1]:" + port() + "/bytes/" + std::to_string(kBytes);
    }
    std::string nameUrl() const {
        return "http://" + std::string(kName) + ":" + port() + "/bytes/" + std::to_string(kBytes);
    }
    void expectServed(const Outcome& o, const std::string& shown) {
        EXPECT_TRUE(o.body == OriginServer::patternBytes(kBytes)) << o.body.size() << " bytes";
        ASSERT_EQ(o.requests.size(), 1u) << testing::PrintToString(o.errors);
        EXPECT_NE(o.requests[0].find(shown), std::string::npos) << o.requests[0];
        EXPECT_TRUE(o.errors.empty()) << testing::PrintToString(o.errors);
    }

    static inline Ipv6Peers* s_peers = nullptr;
    OriginServer m_origin{AF_INET6};
};

}  // namespace

// Without a chain the agent connects to the IPv6 target itself, named in every client's way.
TEST_F(Ipv6E2eTest, DirectRequestsReachIpv6Targets) {
    struct Case {
        std::string client;
        bool byName;
    };
    const Case cases[] = {
        {"--socks5", false},           // address type 4
        {"--socks5-hostname", false},  // curl sends the literal as address type 4 too
        {"--socks5-hostname", true},   // a name with only an IPv6 address
        {"-x http://", false},         // http://[::1]:port/
        {"-p -x http://", false},      // CONNECT [::1]:port
        {"-x http://", true},         {"--socks4a", true},  // the agent looks the name up
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.client + (c.byName ? " by name" : " by address"));
        expectServed(run(c.client, c.byName ? nameUrl() : literalUrl()), "=>[::1]:" + port());
    }
}

// The client's request names the IPv6 target to the chain's last proxy: SOCKS5 address type 4,
// "[v6]:port" in a CONNECT line or in the URL.
TEST_F(Ipv6E2eTest, ChainsCarryIpv6TargetsToTheirLastProxy) {
    struct Case {
        std::string client;
        uint8_t type;
        std::vector<std::string> links;
    };
    const Case cases[] = {
        {"--socks5", kTypeSocks5, {"M", "D5"}},      // danted gets address type 4
        {"--socks5", kTypeSocks5, {"D5", "M"}},      // microsocks gets address type 4
        {"-x http://", kTypeHttp, {"M", "T"}},       // tinyproxy gets the URL
        {"-p -x http://", kTypeHttps, {"D5", "T"}},  // tinyproxy gets CONNECT [::1]:port
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.client + " through " + c.links.back());
        expectServed(run(c.client, literalUrl(), c.type, c.links), "[::1]:" + port());
    }
}

// A SOCKS4 request has room for an IPv4 address only: a last proxy that speaks nothing else
// fails the request saying so.
TEST_F(Ipv6E2eTest, Socks4LastProxyRefusesAnIpv6Target) {
    const Ipv6Peers& p = *s_peers;
    auto agent = prepareChainAgent(
        {{"M", p.microsocks.port(), kTypeSocks5}, {"D4", p.danted.port(), kTypeSocks4}},
        {{"socks4", kTypeSocks4a, {"M", "D4"}}}, [](Settings& s) {
            s.chainTimeout = 5;
            s.blockRequestsIfChainFailed = 0;
            s.selectAnotherChainIfFailed = 0;
        });
    ASSERT_TRUE(agent->start()) << agent->output();
    const int fd = connectLoopback(agent->port);
    ASSERT_GE(fd, 0);
    // SOCKS4A naming "::1".
    sendAll(fd,
            bytes({4, 1}) + port16(m_origin.port()) + bytes({0, 0, 0, 1, 0}) + "::1" + bytes({0}));
    const std::string reply = readExactly(fd, 8);
    ::close(fd);
    EXPECT_TRUE(reply.size() == 8 && reply[1] == 0x5B) << testing::PrintToString(reply);
    EXPECT_EQ(agent->stop(), 0);
    const auto events = agent->savedEvents();
    const auto errors = eventsOfType(events, kEventError);
    ASSERT_EQ(errors.size(), 1u) << testing::PrintToString(errors);
    EXPECT_NE(errors[0].find("error: UNABLE TO CONNECT TO IPV6 TARGET THROUGH THE CHAIN. SOCKS4 "
                             "PROXY TAKES IPV4 ADDRESSES ONLY."),
              std::string::npos)
        << errors[0];
    EXPECT_NE(errors[0].find("[::1]:" + port()), std::string::npos) << errors[0];
    EXPECT_TRUE(eventsOfType(events, kEventRequest).empty());
}

// The listen port takes IPv6 clients as well; with "ACCEPT LOCAL REQUESTS ONLY" on, ::1 is
// this machine. Its events show the client as "[::1]:port".
TEST_F(Ipv6E2eTest, ClientsReachTheAgentOverIpv6) {
    for (const std::string client : {"-x http://", "--socks5-hostname "}) {
        SCOPED_TRACE(client);
        const Outcome o = run(client, literalUrl(), 0, {}, "[::1]:");
        expectServed(o, "from: [::1]:");
    }
    // Through a chain too (on the main port).
    expectServed(run("--socks5 ", literalUrl(), kTypeSocks5, {"D5"}, "[::1]:"), "from: [::1]:");
}
