// The background check of running chains in a whole agent, over real hops on loopback: a
// default chain whose hop dies is handed over (or all requests blocked, or kept) as the chain
// settings say, before a request meets it; a hop that hangs and comes back is noted; the
// rotation's FASTEST choice takes the chain the speed test found quickest. The rounds are
// started by the tick with times of the test's own.

#include <gtest/gtest.h>
#include <signal.h>

#include "agent/AgentCore.h"
#include "agent/HeadlessNotifier.h"
#include "checking/ChainPeers.h"
#include "checking/ChainTestOptions.h"
#include "core/KeyValueFile.h"
#include "core/Options.h"
#include "support/MessageSinks.h"

using namespace orq;
using namespace orq::agent;
using namespace orq::test;

namespace {

constexpr int64_t kMinute = 60000;

class ChainBackgroundCheckTest : public testing::Test {
protected:
    void start(const std::function<void(Settings&)>& edit = {}) {
        Settings s;
        s.installDir = dir->path();
        s.applyDefaults();
        s.listenPort = port;
        s.chainTimeout = 2;
        s.logErrors = 1;
        s.logChecks = 1;
        s.selectAnotherChainIfFailed = 1;
        s.clearInUseIfChainFailed = 1;
        s.blockRequestsIfChainFailed = 0;
        if (edit) edit(s);
        ASSERT_TRUE(s.save(sink));
        options.set("chain_check_minutes", "1");
        ASSERT_TRUE(options.save(optionsPath(dir->path())));
        AgentCore::installShippedFiles(dir->path(), AgentCore::shippedCountriesDir());
        core = std::make_unique<AgentCore>(dir->path(), sink, ui);
        core->startUp();
    }
    // A running SOCKS5 chain through these hops.
    ChainPtr runningChain(const std::string& name, std::vector<uint16_t> hops, bool isDefault) {
        std::vector<int32_t> ids;
        for (uint16_t hop : hops) {
            Proxy p;
            p.host = "127.0.0.1";
            p.port = hop;
            p.types = kTypeSocks5;
            p.state = kProxyGood;
            ids.push_back(core->proxies().addNew(p)->id);
        }
        auto chain = core->chains().addNewChain(name, freeLoopbackPort(), kChainStopped,
                                                kTypeSocks5, 0, 0, 1, 1, isDefault ? 1 : 0, ids);
        core->engine().startChain(*chain);
        EXPECT_TRUE(pollUntil([&] { return chain->state.load() == kChainRunning; }));
        return chain;
    }
    // One round of the background check, started by the tick a minute after the one before.
    void round() {
        BackgroundChainCheck& check = core->chainCheck();
        const uint64_t before = check.rounds();
        if (m_now == 0) check.tick(m_now);  // the interval begins
        check.tick(m_now + kMinute - 1);
        EXPECT_EQ(check.rounds(), before);
        EXPECT_FALSE(check.running()) << "not due yet";
        m_now += kMinute;
        check.tick(m_now);
        ASSERT_TRUE(pollUntil([&] { return check.rounds() == before + 1; }, 60s));
    }
    std::vector<std::string> texts(uint8_t type) const {
        std::vector<std::string> out;
        for (const LogEvent& e : core->events().snapshot())
            if (e.type == type) out.push_back(e.description);
        return out;
    }
    size_t eventsWith(uint8_t type, const std::string& text) const {
        size_t n = 0;
        for (const std::string& d : texts(type)) n += d.find(text) != std::string::npos;
        return n;
    }
    // The hop is gone, its port closed, before the next round.
    static void killHop(PeerProcess& hop) {
        ::kill(hop.pid(), SIGKILL);
        ASSERT_TRUE(pollUntil([&] { return !hop.running(); }));
    }
    // A request through the agent's port reaches the origin.
    bool requestPasses() {
        std::string out;
        runCommand({"curl", "-s", "-m", "15", "--socks5", "127.0.0.1:" + std::to_string(port),
                    "http://127.0.0.1:" + std::to_string(origin.port()) + "/page"},
                   out);
        return out == "hello";
    }

    std::unique_ptr<TempDir> dir = std::make_unique<TempDir>();
    uint16_t port = freeLoopbackPort();
    CollectingSink sink;
    HeadlessNotifier ui;
    KeyValueFile options;
    OriginServer origin;
    std::unique_ptr<AgentCore> core;
    int64_t m_now = 0;
};

// The chain settings decide, as for a request's failed chain.
TEST_F(ChainBackgroundCheckTest, DefaultChainThatFailsIsHandedOverBlockedOrKept) {
    origin.setPage("/page", "hello");
    struct Case {
        const char* name;
        bool selectAnother, block, otherChain;
        const char* outcome;  // the event after the failure; empty: none
    };
    const Case cases[] = {
        {"handed over", true, false, true, "DEFAULT PROXY CHAIN CHANGED TO SPARE."},
        {"no chain to hand to, block", true, true, false,
         "ALL REQUESTS BLOCKED AFTER THE BACKGROUND CHECK OF THE PROXY CHAIN."},
        {"block without select another", false, true, true,
         "ALL REQUESTS BLOCKED AFTER THE BACKGROUND CHECK OF THE PROXY CHAIN."},
        {"kept", false, false, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts afresh: data files of its own.
        core.reset();
        dir = std::make_unique<TempDir>();
        ui.take();
        m_now = 0;
        start([&](Settings& s) {
            s.selectAnotherChainIfFailed = c.selectAnother ? 1 : 0;
            s.blockRequestsIfChainFailed = c.block ? 1 : 0;
        });
        Danted entry;
        auto exit = std::make_unique<Microsocks>();
        Microsocks spareHop;
        const ChainPtr main = runningChain("MAIN", {entry.port(), exit->port()}, true);
        ChainPtr spare;
        if (c.otherChain) spare = runningChain("SPARE", {spareHop.port()}, false);
        round();
        EXPECT_EQ(texts(kEventError), std::vector<std::string>{}) << "every chain passes";
        ASSERT_TRUE(requestPasses());

        killHop(*exit);
        round();
        EXPECT_EQ(eventsWith(kEventError, "PROXY CHAIN FAILED ITS BACKGROUND CHECK\npath: "), 1u);
        EXPECT_EQ(eventsWith(kEventError, "-X127.0.0.1:" + std::to_string(exit->port())), 1u);
        if (*c.outcome) {
            EXPECT_EQ(eventsWith(kEventError, c.outcome), 1u);
        }
        const bool handedOver = std::string(c.outcome).find("CHANGED") != std::string::npos;
        const bool blocked = std::string(c.outcome).find("BLOCKED") != std::string::npos;
        EXPECT_EQ(main->defaultFlag.load(), handedOver ? 0u : 1u);
        EXPECT_EQ(main->inUseFlag.load(), handedOver ? 0u : 1u) << "dropped from rotation";
        if (spare) {
            EXPECT_EQ(spare->defaultFlag.load(), handedOver ? 1u : 0u);
        }
        bool blockAsked = false;
        for (const auto& m : ui.take()) {
            if (!std::holds_alternative<ui::BlockAllRequests>(m)) continue;
            blockAsked = true;
            core->handle(m);
        }
        EXPECT_EQ(blockAsked, blocked);
        EXPECT_EQ(core->settings().agentOn.load(), blocked ? 0 : 1);
        if (blocked) {
            EXPECT_EQ(core->refreshStatus().blocked, "PROXY CHAIN MAIN FAILED");
        }
        // The request that comes next goes through the chain that took over.
        if (handedOver) {
            EXPECT_TRUE(requestPasses());
        }
        core->shutdown();
    }
}

// A hop that hangs makes its chain fail once (told once, however long it hangs); when it
// answers again the chain is noted as passing again.
TEST_F(ChainBackgroundCheckTest, ChainThatPassesAgainIsNoted) {
    start([](Settings& s) { s.selectAnotherChainIfFailed = 0; });
    Danted entry;
    Microsocks exit;
    const ChainPtr chain = runningChain("MAIN", {entry.port(), exit.port()}, true);
    ::kill(exit.pid(), SIGSTOP);
    round();
    round();
    ::kill(exit.pid(), SIGCONT);
    EXPECT_EQ(eventsWith(kEventError, "PROXY CHAIN FAILED ITS BACKGROUND CHECK"), 2u)
        << "a default chain's failure is told each time it is acted on";
    EXPECT_EQ(eventsWith(kEventError, "NO ANSWER FROM THE LAST PROXY"), 2u);
    const auto failed = core->chainHealth().find(*chain);
    ASSERT_TRUE(failed);
    EXPECT_FALSE(failed->passed);
    EXPECT_TRUE(failed->background);
    round();
    EXPECT_EQ(eventsWith(kEventCheck, "PROXY CHAIN PASSES ITS BACKGROUND CHECK AGAIN"), 1u);
    EXPECT_EQ(chain->defaultFlag.load(), 1u);
    round();
    EXPECT_EQ(eventsWith(kEventCheck, "PROXY CHAIN PASSES ITS BACKGROUND CHECK AGAIN"), 1u);
    const auto passed = core->chainHealth().find(*chain);
    ASSERT_TRUE(passed);
    EXPECT_TRUE(passed->passed);
    EXPECT_EQ(checking::healthText(*passed).rfind("LAST BACKGROUND CHECK ", 0), 0u);
}

// FASTEST takes the chain whose last speed test was best, not the next in order; a hop
// that passes 4 KiB every 100 ms is slower than loopback by orders of magnitude.
TEST_F(ChainBackgroundCheckTest, FastestChainTakesOverFromAFailedDefault) {
    options.set("speed_test_url",
                "http://127.0.0.1:" + std::to_string(origin.port()) + "/bytes/65536");
    options.set("speed_test_max_bytes", "65536");
    options.set("fastest_chain_selection", "1");
    start([](Settings& s) { s.selectionMode = 2; });  // in order, unless FASTEST
    ASSERT_EQ(core->settings().fastestChainSelection.load(), 1u);
    auto mainHop = std::make_unique<Microsocks>();
    Microsocks slowHop;
    SlowRelay slow(slowHop.port(), 4096, std::chrono::milliseconds(100));
    Microsocks fastHop;
    const ChainPtr main = runningChain("MAIN", {mainHop->port()}, true);
    const ChainPtr slowChain = runningChain("SLOW", {slow.port()}, false);
    const ChainPtr fastChain = runningChain("FAST", {fastHop.port()}, false);
    round();
    const auto slowResult = core->chainHealth().find(*slowChain);
    const auto fastResult = core->chainHealth().find(*fastChain);
    ASSERT_TRUE(slowResult && fastResult);
    ASSERT_TRUE(slowResult->speedMeasured) << slowResult->speedFailure;
    ASSERT_TRUE(fastResult->speedMeasured) << fastResult->speedFailure;
    EXPECT_LE(slowResult->speedKiBs, 64u);

    killHop(*mainHop);
    round();
    EXPECT_EQ(fastChain->defaultFlag.load(), 1u);
    EXPECT_EQ(slowChain->defaultFlag.load(), 0u);
    EXPECT_EQ(eventsWith(kEventError, "DEFAULT PROXY CHAIN CHANGED TO FAST."), 1u);
}

// Off by default: the tick never starts a round.
TEST_F(ChainBackgroundCheckTest, OffByDefault) {
    Settings s;
    s.installDir = dir->path();
    s.applyDefaults();
    s.listenPort = port;
    ASSERT_TRUE(s.save(sink));
    core = std::make_unique<AgentCore>(dir->path(), sink, ui);
    core->startUp();
    EXPECT_EQ(core->settings().chainCheckMinutes.load(), 0u);
    for (int64_t t = 0; t <= 3 * 24 * 60 * kMinute; t += kMinute) core->chainCheck().tick(t);
    EXPECT_FALSE(core->chainCheck().running());
    EXPECT_EQ(core->chainCheck().rounds(), 0u);
}

}  // namespace
