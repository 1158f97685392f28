// Target names resolved at the far end of a chain. The agent and the peer proxies run with a
// preloaded resolver stand-in that writes down every name each of them looks up; the peers'
// stand-in answers the test's name with 127.0.0.1, so only a last proxy that is handed the
// name can reach the origin by it. With "resolve target names through the chain" on, the
// agent never looks the name up for a chained request; off, or without a chain, it does.

#include <gtest/gtest.h>

#include "ChainAgent.h"
#include "core/Options.h"

using namespace orq;
using namespace orq::test;

namespace {

constexpr const char* kName = "example.invalid";

std::map<std::string, std::string> resolverEnv(const std::string& log) {
    return {{"LD_PRELOAD", ORQ_RESOLVER_SHIM},
            {"ORQ_SHIM_LOG", log},
            {"ORQ_SHIM_MAP", std::string(kName) + "=127.0.0.1"}};
}

bool lookedUp(const std::string& log) {
    std::istringstream lines(readFile(log));
    for (std::string line; std::getline(lines, line);)
        if (line == kName) return true;
    return false;
}

class ChainNamesE2eTest : public testing::Test {
protected:
    struct Peers {
        TempDir dir;
        std::string log = dir.file("lookups.log");
        PeerSet set{resolverEnv(log)};
    };
    static void SetUpTestSuite() { s_peers = new Peers; }
    static void TearDownTestSuite() {
        delete s_peers;
        s_peers = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_peers->set.started) << "peer proxies did not start"; }

    struct Outcome {
        std::string body;
        std::vector<std::string> requests;
        std::vector<std::string> errors;
        bool agentLookedUp = false;
        bool peerLookedUp = false;
    };

    // One request for the origin by name; type 0: no chain (direct mode).
    Outcome run(const std::string& client, uint8_t type, const std::vector<std::string>& links,
                bool throughChain) {
        const PeerSet& p = s_peers->set;
        std::ofstream(s_peers->log, std::ios::trunc).flush();
        std::vector<ChainSpec> chains;
        if (type) chains.push_back({"names", type, links});
        auto agent = prepareChainAgent({{"M", p.microsocks.port(), kTypeSocks5},
                                        {"D4", p.danted.port(), kTypeSocks4},
                                        {"D5", p.danted.port(), kTypeSocks5},
                                        {"T", p.tiny.port(), kTypeHttp | kTypeHttps}},
                                       chains, [](Settings& s) {
                                           s.chainTimeout = 5;
                                           // A last proxy without the client's protocol is
                                           // still used: the SOCKS4 case reaches it.
                                           s.blockRequestsIfChainFailed = 0;
                                           s.selectAnotherChainIfFailed = 0;
                                       });
        if (throughChain) {
            std::ofstream(agent->home.file(std::string(kOptionsFileName)))
                << "# kept as it is\nresolve_names_through_chain=1\nsome_other_option=7\n";
        }
        const std::string agentLog = agent->home.file("lookups.log");
        agent->env = resolverEnv(agentLog);
        Outcome out;
        EXPECT_TRUE(agent->start()) << agent->output();
        std::vector<std::string> args;
        std::istringstream words(client);
        for (std::string w; words >> w;) args.push_back(w);
        if (args.back().back() == '/') {
            args.back() += agent->proxy();
        } else {
            args.push_back(agent->proxy());
        }
        out.body = curlThrough(args, originUrl(), 10);
        EXPECT_EQ(agent->stop(), 0);
        const auto events = agent->savedEvents();
        out.requests = eventsOfType(events, kEventRequest);
        out.errors = eventsOfType(events, kEventError);
        out.agentLookedUp = lookedUp(agentLog);
        out.peerLookedUp = lookedUp(s_peers->log);
        if (throughChain) {
            // The agent only reads the file: what it holds is left alone.
            EXPECT_NE(readFile(agent->home.file(std::string(kOptionsFileName)))
                          .find("some_other_option=7"),
                      std::string::npos);
        }
        return out;
    }
    std::string originUrl() const {
        return "http://" + std::string(kName) + ":" + std::to_string(m_origin.port()) + "/bytes/" +
               std::to_string(kBytes);
    }
    std::string nameTarget() const {
        return "=>" + std::string(kName) + ":" + std::to_string(m_origin.port());
    }

    static constexpr size_t kBytes = 40000;
    static inline Peers* s_peers = nullptr;
    OriginServer m_origin;
};

}  // namespace

// With the option on, each kind of last proxy is handed the name and looks it up itself;
// the agent never does, and its event shows the name.
TEST_F(ChainNamesE2eTest, LastProxyResolvesTheNameAndTheAgentNever) {
    struct Case {
        std::string client;
        uint8_t type;
        std::vector<std::string> links;
    };
    const Case cases[] = {
        {"--socks5-hostname", kTypeSocks5, {"M", "D5"}},  // danted gets address type 3
        {"--socks5-hostname", kTypeSocks5, {"D5", "M"}},  // microsocks gets address type 3
        {"-x http://", kTypeHttp, {"M", "T"}},            // tinyproxy gets the URL
        {"-p -x http://", kTypeHttps, {"D5", "T"}},       // tinyproxy gets CONNECT name:port
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.client + " through " + c.links.back());
        const Outcome o = run(c.client, c.type, c.links, true);
        EXPECT_TRUE(o.body == OriginServer::patternBytes(kBytes));
        EXPECT_FALSE(o.agentLookedUp);
        EXPECT_TRUE(o.peerLookedUp);
        ASSERT_EQ(o.requests.size(), 1u) << testing::PrintToString(o.errors);
        EXPECT_NE(o.requests[0].find(nameTarget()), std::string::npos) << o.requests[0];
        EXPECT_TRUE(o.errors.empty()) << o.errors[0];
    }
}

// A SOCKS4A request whose chain ends in a proxy that only speaks SOCKS4: the name cannot be
// passed on, and the request fails saying so instead of looking the name up here.
TEST_F(ChainNamesE2eTest, Socks4LastProxyFailsTheRequestWithoutALookup) {
    const Outcome o = run("--socks4a", kTypeSocks4a, {"M", "D4"}, true);
    EXPECT_EQ(o.body, "");
    EXPECT_FALSE(o.agentLookedUp);
    EXPECT_FALSE(o.peerLookedUp);
    EXPECT_TRUE(o.requests.empty());
    ASSERT_EQ(o.errors.size(), 1u) << testing::PrintToString(o.errors);
    EXPECT_NE(o.errors[0].find("error: UNABLE TO RESOLVE TARGET THROUGH THE CHAIN. SOCKS4 PROXY "
                               "TAKES ADDRESSES ONLY."),
              std::string::npos)
        << o.errors[0];
    EXPECT_NE(o.errors[0].find(nameTarget()), std::string::npos) << o.errors[0];
}

// Without the option, and without a chain even with it, the agent looks the name up itself
// (which also shows that the stand-in sees the agent's lookups).
TEST_F(ChainNamesE2eTest, AgentResolvesWhenOffOrDirect) {
    const Outcome off = run("--socks5-hostname", kTypeSocks5, {"M", "D5"}, false);
    EXPECT_TRUE(off.body == OriginServer::patternBytes(kBytes));
    EXPECT_TRUE(off.agentLookedUp);
    ASSERT_EQ(off.requests.size(), 1u) << testing::PrintToString(off.errors);
    EXPECT_NE(off.requests[0].find("=>127.0.0.1:" + std::to_string(m_origin.port())),
              std::string::npos)
        << off.requests[0];

    const Outcome direct = run("--socks5-hostname", 0, {}, true);
    EXPECT_TRUE(direct.body == OriginServer::patternBytes(kBytes));
    EXPECT_TRUE(direct.agentLookedUp);
    EXPECT_FALSE(direct.peerLookedUp);
    ASSERT_EQ(direct.requests.size(), 1u) << testing::PrintToString(direct.errors);
}
