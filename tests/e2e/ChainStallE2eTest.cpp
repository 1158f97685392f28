// Chains whose proxies are dead (nothing listens) or silent (a listener that accepts and never
// answers). A silent proxy's time-out is a failure for the failover and bad-proxy rules just
// as a refused connection is.

#include <gtest/gtest.h>

#include "ChainAgent.h"

using namespace orq;
using namespace orq::test;

namespace {

class ChainStallE2eTest : public testing::Test {
protected:
    static void SetUpTestSuite() { s_peers = new PeerSet; }
    static void TearDownTestSuite() {
        delete s_peers;
        s_peers = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_peers->started) << "peer proxies did not start"; }

    std::vector<LinkSpec> links() const {
        return {{"DEAD", m_dead.port(), kTypeSocks5 | kTypeSocks4 | kTypeHttps},
                {"DEAD2", m_dead2.port(), kTypeSocks5},
                {"SILENT", m_silent.port(), kTypeSocks5 | kTypeSocks4 | kTypeHttps},
                {"M", s_peers->microsocks.port(), kTypeSocks5},
                {"D4", s_peers->danted.port(), kTypeSocks4},
                {"T", s_peers->tiny.port(), kTypeHttp | kTypeHttps}};
    }
    std::string url(size_t bytes) const {
        return "http://127.0.0.1:" + std::to_string(m_origin.port()) + "/bytes/" +
               std::to_string(bytes);
    }
    static std::string hop(uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

    static inline PeerSet* s_peers = nullptr;
    OriginServer m_origin;
    SilentPeer m_silent;
    DeadPort m_dead;
    DeadPort m_dead2;
};

}  // namespace

// The default chain's only proxy is dead or silent; the other chain of the type serves the
// request. Both ways the failed proxy is marked in the path, counted (and so set BAD after
// one failure) and the request moves on to the other chain.
TEST_F(ChainStallE2eTest, SilentProxyFailsOverLikeADeadOne) {
    struct Case {
        std::string client;
        uint8_t type;
        std::string served;  // the other chain's proxy
    };
    const Case cases[] = {
        {"--socks5", kTypeSocks5, "M"},
        {"--socks4", kTypeSocks4, "D4"},
        {"-p -x http://", kTypeHttps, "T"},
    };
    for (const auto& c : cases) {
        for (const std::string failing : {"DEAD", "SILENT"}) {
            SCOPED_TRACE(c.client + " " + failing);
            auto agent = prepareChainAgent(
                links(), {{"first", c.type, {failing}}, {"second", c.type, {c.served}, 0}},
                [](Settings& s) {
                    s.chainTimeout = 1;
                    s.blockRequestsIfChainFailed = 0;
                    s.selectAnotherChainIfFailed = 1;
                    s.chainAttempts = 2;
                    s.selectionMode = 2;
                    s.markProxyBadAfterFailures = 1;
                    s.failuresBeforeBad = 1;
                });
            ASSERT_TRUE(agent->start()) << agent->output();
            std::vector<std::string> args;
            std::istringstream words(c.client);
            for (std::string w; words >> w;) args.push_back(w);
            if (args.back().back() == '/') {
                args.back() += agent->proxy();
            } else {
                args.push_back(agent->proxy());
            }
            EXPECT_TRUE(curlThrough(args, url(2000)) == OriginServer::patternBytes(2000));
            EXPECT_EQ(agent->stop(), 0);
            const auto events = agent->savedEvents();
            const auto requests = eventsOfType(events, kEventRequest);
            const auto errors = eventsOfType(events, kEventError);
            ASSERT_EQ(requests.size(), 1u) << testing::PrintToString(errors);
            const uint16_t failedPort = failing == "DEAD" ? m_dead.port() : m_silent.port();
            uint16_t servedPort = 0;
            for (const auto& l : links())
                if (l.name == c.served) servedPort = l.port;
            EXPECT_NE(requests[0].find("-X" + hop(failedPort) + "->" + hop(servedPort) + "=>"),
                      std::string::npos)
                << requests[0];
            EXPECT_NE(requests[0].find("service: second"), std::string::npos) << requests[0];
            ASSERT_EQ(errors.size(), 1u) << testing::PrintToString(errors);
            EXPECT_NE(errors[0].find("error: UNABLE TO INITIALIZE TUNNEL."), std::string::npos);
            const auto saved = savedProxiesByPort(*agent);
            ASSERT_EQ(saved.count(failedPort), 1u);
            EXPECT_EQ(saved.at(failedPort)->state.load(), kProxyBad);
            EXPECT_EQ(saved.at(servedPort)->state.load(), kProxyGood);
        }
    }
}

// Every proxy of every chain is dead or silent and failover keeps trying within its attempts:
// each request fails on its chain and on the one it is handed to, with their events, and the
// agent still ends cleanly. (bench/chain_stall measures the agent's CPU time meanwhile.)
TEST_F(ChainStallE2eTest, FailingChainsFailEveryRequestWithItsEvents) {
    auto agent = prepareChainAgent(
        links(),
        {{"dead", kTypeSocks5, {"DEAD", "DEAD2"}}, {"silent", kTypeSocks5, {"SILENT", "DEAD"}, 0}},
        [](Settings& s) {
            s.chainTimeout = 1;
            s.blockRequestsIfChainFailed = 0;
            s.selectAnotherChainIfFailed = 1;
            s.chainAttempts = 4;
            s.selectionMode = 2;
            s.markProxyBadAfterFailures = 0;
        });
    ASSERT_TRUE(agent->start()) << agent->output();
    // One after another: a request that arrives while a failover is switching the default
    // chain may find the new one not started yet and be served directly.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(curlThrough({"--socks5", agent->proxy()}, url(100), 40), "") << i;
    }
    EXPECT_GT(m_silent.connections(), 0);
    EXPECT_EQ(agent->stop(), 0);
    const auto events = agent->savedEvents();
    EXPECT_TRUE(eventsOfType(events, kEventRequest).empty())
        << testing::PrintToString(eventsOfType(events, kEventRequest));
    size_t tunnelErrors = 0;
    for (const auto& e : eventsOfType(events, kEventError))
        if (e.find("error: UNABLE TO INITIALIZE TUNNEL.") != std::string::npos) ++tunnelErrors;
    // Each request fails on its chain and on every chain it is handed to.
    EXPECT_GE(tunnelErrors, 3u * 2);
}
