// The chain page's rules without a window: row texts, sorting, buttons and menu by selection
// and check phase, ADD's chain, DELETE/CLEAR of running chains, RUN, the "U" and "D" columns.

#include <gtest/gtest.h>

#include "../core/StoreFixtures.h"
#include "agent/ChainListControl.h"
#include "core/ChainStore.h"
#include "core/ProxyStore.h"
#include "core/Settings.h"

namespace orq::test {
namespace {

using namespace orq::agent;

class ChainListControlTest : public ::testing::Test {
protected:
    ChainListControlTest() {
        settings.applyDefaults();
        chains.setEngine(&engine);
        chains.load("MAIN", 8080);
    }
    ChainPtr chain(uint8_t type, uint8_t state = kChainStopped, uint32_t isDefault = 0) {
        auto c = chains.addNewChain("C" + std::to_string(chains.count()), 7000 + chains.count(),
                                    state, type, 0, 0, 1, 1, isDefault);
        c->state = state;
        return c;
    }
    std::vector<FakeEngine::Post> postsFor(const ChainPtr& c) {
        std::vector<FakeEngine::Post> out;
        for (const auto& p : engine.posts)
            if (p.chainId == c->id) out.push_back(p);
        return out;
    }

    TempDataDir dir;
    RecordingSink sink;
    FakeEngine engine;
    Settings settings;
    ProxyStore proxies{dir.str(), sink};
    ChainStore chains{dir.str(), sink, proxies};
    ChainListControl control{chains, proxies, settings};
};

TEST_F(ChainListControlTest, RowTextsAndSortOrder) {
    auto a = chain(kTypeSocks5, kChainRunning, 1);
    a->name = "beta";
    a->anonymity = kAnonHigh;
    a->responseTime = 70;
    a->locationText = "GERMANY";
    EXPECT_EQ(chainRowTexts(*a, 4),
              (std::vector<std::string>{"", "4", "beta", "GERMANY", "SOCKS5", "HIGH ANONYMOUS", "D",
                                        std::to_string(a->port.load()), "70", "RUNNING", ""}));
    auto b = chain(kTypeHttp);
    b->name = "alpha";
    b->responseTime = 90;
    // Numbers: direction -1 puts the larger first; texts come out the other way round.
    EXPECT_GT(compareChains(*a, *b, kChainColTime, -1), 0);
    EXPECT_LT(compareChains(*a, *b, kChainColTime, 1), 0);
    EXPECT_GT(compareChains(*a, *b, kChainColName, -1), 0);
    EXPECT_LT(compareChains(*a, *b, kChainColName, 1), 0);
    EXPECT_EQ(compareChains(*a, *b, kChainColUse, 1), 0);
    EXPECT_EQ(compareChains(*a, *b, kChainColDefault, -1), 0);
    EXPECT_LT(compareChains(*a, *b, kChainColNumber, 1), 0);
}

TEST_F(ChainListControlTest, ButtonsFollowTheSelection) {
    auto stopped = chain(kTypeHttp);
    auto running = chain(kTypeHttp, kChainRunning);
    auto shutdown = chain(kTypeHttp, kChainShutdown);
    struct Case {
        std::vector<ChainPtr> selection;
        bool modify, remove, run, check;
        const char* caption;
    };
    const Case cases[] = {
        {{}, false, false, false, false, "RUN"},
        {{stopped}, true, true, true, true, "START"},
        {{running}, true, true, true, false, "STOP"},
        {{shutdown}, true, true, false, false, "START"},
        {{running, stopped}, false, true, true, true, "START/STOP"},
        {{shutdown, stopped}, false, true, false, true, "START/STOP"},
    };
    for (const Case& c : cases) {
        const ChainButtons b = chainButtons(c.selection, 3);
        EXPECT_TRUE(b.add);
        EXPECT_TRUE(b.clear);
        EXPECT_EQ(b.modify, c.modify) << c.caption;
        EXPECT_EQ(b.remove, c.remove) << c.caption;
        EXPECT_EQ(b.run, c.run) << c.caption;
        EXPECT_EQ(b.check, c.check) << c.caption;
        EXPECT_EQ(b.runCaption, c.caption);
    }
    EXPECT_FALSE(chainButtons({}, 0).clear);
}

TEST_F(ChainListControlTest, MenuDuringACheckOffersOnlyAbort) {
    auto stopped = chain(kTypeHttp);
    for (bool onRow : {false, true}) {
        const ChainMenu checking = chainMenu(onRow, checking::CheckPhase::Checking, {stopped}, 1);
        EXPECT_FALSE(checking.add || checking.modify || checking.remove || checking.run ||
                     checking.clear);
        EXPECT_TRUE(checking.check);
        EXPECT_EQ(checking.checkText, "ABORT");
        const ChainMenu aborting = chainMenu(onRow, checking::CheckPhase::Aborting, {stopped}, 1);
        EXPECT_FALSE(aborting.check);
        EXPECT_EQ(aborting.checkText, "ABORTING...");
    }
    const ChainMenu beside = chainMenu(false, checking::CheckPhase::Idle, {stopped}, 1);
    EXPECT_TRUE(beside.add && beside.clear);
    EXPECT_FALSE(beside.modify || beside.remove || beside.run || beside.check);
    const ChainMenu onRow = chainMenu(true, checking::CheckPhase::Idle, {stopped}, 1);
    EXPECT_TRUE(onRow.add && onRow.modify && onRow.remove && onRow.run && onRow.check);
    EXPECT_EQ(onRow.runText, "START");
    EXPECT_FALSE(chainMenu(false, checking::CheckPhase::Idle, {}, 0).clear);
}

TEST_F(ChainListControlTest, AddMakesAStoppedChainOnAFreePort) {
    settings.newChainIsDefault = 1;
    // The first draws hit the agent's port and another chain's port: drawn again.
    auto other = chain(kTypeHttp);
    other->port = 1024 + 5;
    std::vector<uint32_t> draws = {8080 - 1024, 5, 7};
    size_t next = 0;
    auto added = control.addNewChain([&] { return draws[next++]; });
    EXPECT_EQ(added->port.load(), 1031u);
    EXPECT_EQ(added->name, "CHAIN 1031");
    EXPECT_EQ(added->state.load(), kChainStopped);
    EXPECT_EQ(added->type, 0);
    EXPECT_EQ(added->inUseFlag.load(), 1u);
    EXPECT_EQ(added->defaultFlag.load(), 1u);
    EXPECT_EQ(added->reserved, 1u);
    EXPECT_EQ(added->id, other->id + 1);
    for (int i = 0; i < 50; ++i) {
        const uint32_t port = control.addNewChain()->port.load();
        EXPECT_GE(port, 1024u);
        EXPECT_LE(port, 33791u);
    }
}

TEST_F(ChainListControlTest, DeleteAndClearKeepChainsThatAreNotStopped) {
    auto stopped = chain(kTypeHttp);
    auto running = chain(kTypeHttp, kChainRunning);
    auto checking = chain(kTypeHttp, kChainChecking);
    auto refused = control.deleteChains({running, stopped});
    EXPECT_EQ(refused, (std::vector<ChainPtr>{running}));
    EXPECT_EQ(chains.count(), 2u);
    EXPECT_EQ(chains.findById(stopped->id), nullptr);
    refused = control.clearChains();
    EXPECT_EQ(refused, (std::vector<ChainPtr>{running, checking}));
    EXPECT_EQ(chains.count(), 2u);
}

TEST_F(ChainListControlTest, RunStartsStoppedAndStopsRunningChains) {
    auto a = chain(kTypeHttp);
    auto b = chain(kTypeHttp, kChainRunning);
    auto c = chain(kTypeHttp, kChainChecking);
    engine.posts.clear();
    EXPECT_EQ(control.run({a, b, c}), b->id) << "a chain under check is not remembered";
    EXPECT_EQ(postsFor(a), (std::vector<FakeEngine::Post>{{a->id, FakeEngine::kStart}}));
    EXPECT_EQ(postsFor(b), (std::vector<FakeEngine::Post>{{b->id, FakeEngine::kStop}}));
    EXPECT_TRUE(postsFor(c).empty());
}

TEST_F(ChainListControlTest, InUseBoxOfADefaultChainStaysTicked) {
    auto plain = chain(kTypeHttp);
    auto isDefault = chain(kTypeSocks5, kChainStopped, 1);
    EXPECT_FALSE(control.setInUse(*plain, false));
    EXPECT_TRUE(control.setInUse(*plain, true));
    EXPECT_TRUE(control.setInUse(*isDefault, false));
    EXPECT_EQ(isDefault->inUseFlag.load(), 1u);
}

TEST_F(ChainListControlTest, DefaultToggleAsksOnlyWhenSomethingIsTakenAway) {
    auto first = chain(kTypeHttp);
    first->inUseFlag = 0;
    DefaultToggle plan = control.planDefaultToggle(first);
    EXPECT_EQ(plan.kind, DefaultToggle::Set);
    EXPECT_TRUE(plan.question.empty());
    control.applyDefaultToggle(first, plan);
    EXPECT_EQ(first->defaultFlag.load(), 1u);
    EXPECT_EQ(first->inUseFlag.load(), 1u) << "a default chain is in use";

    auto second = chain(kTypeHttp);
    plan = control.planDefaultToggle(second);
    EXPECT_EQ(plan.kind, DefaultToggle::Change);
    EXPECT_EQ(plan.other, first);
    EXPECT_EQ(plan.question, "ARE YOU SURE YOU WANT TO CHANGE DEFAULT PROXY CHAIN FOR HTTP?");
    control.applyDefaultToggle(second, plan);
    EXPECT_EQ(first->defaultFlag.load(), 0u);
    EXPECT_EQ(chains.defaultChainFor(kTypeHttp), second);

    plan = control.planDefaultToggle(second);
    EXPECT_EQ(plan.kind, DefaultToggle::Remove);
    EXPECT_EQ(plan.question, "ARE YOU SURE YOU WANT TO REMOVE DEFAULT HTTP PROXY CHAIN?");
    control.applyDefaultToggle(second, plan);
    EXPECT_EQ(chains.defaultChainFor(kTypeHttp), nullptr);
}

// Only a stopped default chain with the agent ON waits for a start: OFF, TURN ON starts it.
TEST_F(ChainListControlTest, StoppedDefaultWaitsForAStartOnlyWhileTheAgentIsOn) {
    const auto stopped = chain(kTypeHttp, kChainStopped, 1);
    const auto running = chain(kTypeSocks5, kChainRunning, 1);
    const auto plain = chain(kTypeSocks4);
    settings.agentOn = 1;
    EXPECT_TRUE(control.defaultWaitsForStart(*stopped));
    EXPECT_FALSE(control.defaultWaitsForStart(*running));
    EXPECT_FALSE(control.defaultWaitsForStart(*plain));
    settings.agentOn = 0;
    EXPECT_FALSE(control.defaultWaitsForStart(*stopped));
}

TEST_F(ChainListControlTest, BrokenChainsAreTold) {
    Proxy p;
    p.host = "127.0.0.1";
    p.port = 1080;
    p.types = kTypeSocks5;
    const int32_t good = proxies.addNew(p)->id;
    p.state = kProxyBad;
    const int32_t bad = proxies.addNew(p)->id;
    auto ok = chain(kTypeSocks5);
    ok->linkIds = {good};
    auto empty = chain(kTypeSocks5);
    auto withBad = chain(kTypeSocks5);
    withBad->linkIds = {bad};
    auto wrongExit = chain(kTypeHttp);
    wrongExit->linkIds = {good};
    EXPECT_FALSE(control.looksBroken(*ok));
    EXPECT_TRUE(control.looksBroken(*empty));
    EXPECT_TRUE(control.looksBroken(*withBad));
    EXPECT_TRUE(control.looksBroken(*wrongExit));
}

}  // namespace
}  // namespace orq::test
