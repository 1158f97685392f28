#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

#include "StoreFixtures.h"
#include "core/ChainStore.h"
#include "core/ProxyStore.h"

using namespace orq;
using namespace orq::test;

namespace {

// One chain written by hand, field by field.
std::string chainBytes(int32_t id, const std::string& name, uint32_t port, uint8_t state,
                       uint8_t type, uint16_t responseTime, uint8_t anonymity, uint32_t reserved,
                       uint32_t inUse, uint32_t isDefault, const std::string& location,
                       const std::vector<int32_t>& links) {
    std::string s = le32(static_cast<uint32_t>(id)) + txt(name) + le32(port) + byte(state) +
                    byte(type) + le16(responseTime) + byte(anonymity) + le32(reserved) +
                    le32(inUse) + le32(isDefault) + txt(location) +
                    le32(static_cast<uint32_t>(links.size()));
    for (int32_t l : links) s += le32(static_cast<uint32_t>(l));
    return s;
}

const std::string kHandMade =
    header("ORVANDELQUISTRAM 2.DAT1") + le32(3) +
    chainBytes(4, "SOCKS CHAIN", 9050, kChainRunning, kTypeSocks5, 1234, kAnonHigh, 1, 1, 0,
               "->1.2.3.4:1080", {7, -1, 12}) +
    chainBytes(2, "WEB", 9051, kChainStopped, kTypeHttp, 0, 0, 1, 0, 1, "", {}) +
    chainBytes(9, "CHECKED", 9052, kChainChecking, kTypeHttps, 65535, kAnonAnonymous, 7, 1, 1, "x",
               {3});

class ChainStoreTest : public ::testing::Test {
protected:
    TempDataDir dir;
    RecordingSink sink;
    ProxyStore proxies{dir.str(), sink};
    ChainStore chains{dir.str(), sink, proxies};
    FakeEngine engine;

    ChainPtr add(const std::string& name, uint8_t type, uint32_t isDefault,
                 uint8_t state = kChainStopped, std::vector<int32_t> links = {}) {
        return chains.addNewChain(name, 9000, state, type, 0, 0, 1, 1, isDefault, std::move(links));
    }
};

}  // namespace

TEST_F(ChainStoreTest, HandMadeFileLoadsAndSavesByteForByte) {
    dir.write("services.dat", kHandMade);
    ASSERT_TRUE(chains.load("MAIN", 8080));
    ASSERT_EQ(chains.count(), 3u);
    ChainPtr c = chains.at(0);
    EXPECT_EQ(c->id, 4);
    EXPECT_EQ(c->name, "SOCKS CHAIN");
    EXPECT_EQ(c->port, 9050u);
    EXPECT_EQ(c->state.load(), kChainRunning);  // without an engine the stored state stays
    EXPECT_EQ(c->type, kTypeSocks5);
    EXPECT_EQ(c->responseTime.load(), 1234u);
    EXPECT_EQ(c->anonymity.load(), kAnonHigh);
    EXPECT_EQ(c->locationText, "->1.2.3.4:1080");
    EXPECT_EQ(c->linkIds, (std::vector<int32_t>{7, -1, 12}));  // unknown ids are kept
    EXPECT_TRUE(chains.at(1)->linkIds.empty());
    EXPECT_EQ(chains.at(2)->reserved, 7u);
    ASSERT_TRUE(chains.save());
    EXPECT_EQ(dir.read("services.dat"), kHandMade);
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(ChainStoreTest, ResponseTimeKeepsItsLow16Bits) {
    ChainPtr c = add("A", kTypeHttp, 0);
    c->responseTime = 70000;
    ASSERT_TRUE(chains.save());
    ChainStore again(dir.str(), sink, proxies);
    ASSERT_TRUE(again.load("MAIN", 8080));
    EXPECT_EQ(again.at(0)->responseTime.load(), 4464u);
}

TEST(ChainsFile, TruncatedAtEveryOffset) {
    const size_t firstEnd = 28 + chainBytes(4, "SOCKS CHAIN", 9050, kChainRunning, kTypeSocks5,
                                            1234, kAnonHigh, 1, 1, 0, "->1.2.3.4:1080", {7, -1, 12})
                                     .size();
    const size_t secondEnd =
        firstEnd +
        chainBytes(2, "WEB", 9051, kChainStopped, kTypeHttp, 0, 0, 1, 0, 1, "", {}).size();
    for (size_t len = 0; len < kHandMade.size(); ++len) {
        SCOPED_TRACE(len);
        std::vector<ChainPtr> out;
        ChainFileStatus status = parseChainsFile(std::string_view(kHandMade).substr(0, len), out);
        if (len < 23) {
            EXPECT_EQ(status, ChainFileStatus::WrongHeader);
            continue;
        }
        ASSERT_EQ(status, ChainFileStatus::Incomplete);
        if (len <= 28) {
            EXPECT_TRUE(out.empty());
            continue;
        }
        ASSERT_GE(out.size(), 1u);
        ASSERT_LE(out.size(), 3u);
        const Chain& first = *out[0];
        EXPECT_EQ(first.id, len >= 32 ? 4 : 0);
        // A link list cut short is dropped whole; the chain keeps its other fields.
        if (len < firstEnd) {
            EXPECT_EQ(out.size(), 1u);
            EXPECT_TRUE(first.linkIds.empty());
        } else {
            EXPECT_EQ(first.linkIds.size(), 3u);
        }
        size_t expected = len > secondEnd ? 3 : len > firstEnd ? 2 : 1;
        EXPECT_EQ(out.size(), expected);
    }
}

TEST(ChainsFile, CountsBeyondTheDataCountAsEnd) {
    std::vector<ChainPtr> out;
    std::string bytes = header("ORVANDELQUISTRAM 2.DAT1") + le32(0xFFFFFFFF) +
                        chainBytes(1, "A", 1, 1, 1, 0, 0, 1, 1, 0, "", {});
    bytes.resize(bytes.size() - 4);
    bytes += le32(0xFFFFFFF0) + le32(5);  // four billion links, one present
    ASSERT_EQ(parseChainsFile(bytes, out), ChainFileStatus::Incomplete);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]->name, "A");
    EXPECT_TRUE(out[0]->linkIds.empty());
}

TEST_F(ChainStoreTest, MissingFileStillCreatesTheServer) {
    chains.setEngine(&engine);
    EXPECT_FALSE(chains.load("ORVANDELQUISTRAM", 8080));
    EXPECT_EQ(engine.serverCreated, std::vector<std::string>{"ORVANDELQUISTRAM:8080"});
    EXPECT_EQ(chains.mainListener(), engine.listener);
    EXPECT_EQ(chains.count(), 0u);
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(ChainStoreTest, WrongHeaderIsReportedAndTheFileKept) {
    const std::string bad = header("ORVANDELQUISTRAM 1.DAT1") + le32(0);
    dir.write("services.dat", bad);
    chains.setEngine(&engine);
    EXPECT_FALSE(chains.load("MAIN", 8080));
    EXPECT_EQ(engine.serverCreated.size(), 1u);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0], (std::pair<std::string, std::string>{
                                    "ERROR", "WRONG SERVICES.DAT\nTHE FILE WAS KEPT AS " +
                                                 dir.file("services.dat.bad")}));
    EXPECT_EQ(dir.read("services.dat.bad"), bad);
    EXPECT_FALSE(std::filesystem::exists(dir.path / "services.dat"));
}

TEST_F(ChainStoreTest, CutFileLoadsWhatItHoldsAndIsReportedAndKept) {
    const std::string cut = kHandMade.substr(0, kHandMade.size() - 1);
    dir.write("services.dat", cut);
    EXPECT_TRUE(chains.load("MAIN", 8080));
    EXPECT_EQ(chains.count(), 3u);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0], (std::pair<std::string, std::string>{
                                    "WARNING",
                                    "SERVICES.DAT ENDS TOO EARLY: ONLY THE CHAINS BEFORE ITS END "
                                    "WERE LOADED.\nTHE FILE WAS KEPT AS " +
                                        dir.file("services.dat.bad")}));
    EXPECT_EQ(dir.read("services.dat.bad"), cut);
    ASSERT_TRUE(chains.save());
    std::vector<ChainPtr> out;
    EXPECT_EQ(parseChainsFile(dir.read("services.dat"), out), ChainFileStatus::Ok);
}

TEST_F(ChainStoreTest, EveryChainGetsItsThreadOnlyOnceStored) {
    dir.write("services.dat", kHandMade);
    chains.setEngine(&engine);
    std::vector<bool> storedWhenCreated;
    engine.onCreateThread = [&](const ChainPtr& c) {
        storedWhenCreated.push_back(chains.findById(c->id) == c);
    };
    ASSERT_TRUE(chains.load("MAIN", 8080));
    EXPECT_EQ(engine.threadsCreated, (std::vector<int32_t>{4, 2, 9}));
    ChainPtr added = add("NEW", kTypeHttp, 0);
    EXPECT_EQ(added->id, 10);
    EXPECT_EQ(engine.threadsCreated.back(), 10);
    EXPECT_EQ(storedWhenCreated, std::vector<bool>(4, true));
    // With an engine a loaded chain's listener starts STOPPED, whatever was stored.
    EXPECT_EQ(chains.at(0)->state.load(), kChainStopped);
    EXPECT_EQ(chains.at(2)->state.load(), kChainStopped);
}

TEST_F(ChainStoreTest, IdsAndDefaultChainFor) {
    EXPECT_EQ(add("A", kTypeHttp, 0)->id, 1);
    ChainPtr first = add("B", kTypeSocks5, 1);
    ChainPtr second = add("C", kTypeSocks5, 1);
    add("D", kTypeSocks5 | kTypeHttp, 1);
    EXPECT_EQ(second->id, 3);
    EXPECT_EQ(chains.defaultChainFor(kTypeSocks5), first);  // the first of two defaults
    EXPECT_EQ(chains.defaultChainFor(kTypeHttp), nullptr);  // type must be equal
    chains.deleteChain(chains.findById(4));
    EXPECT_EQ(add("E", kTypeHttp, 0)->id, 4);
}

TEST_F(ChainStoreTest, CollectChains) {
    ChainPtr a = add("A", kTypeHttp, 0, kChainRunning);
    ChainPtr b = add("B", kTypeSocks5, 1, kChainStopped);
    ChainPtr c = add("C", kTypeSocks4, 1, kChainRunning);
    c->anonymity = kAnonHigh;
    b->inUseFlag = 0;
    struct Case {
        int32_t type, anonymity, state;
        int64_t isDefault;
        bool inUse;
        std::vector<ChainPtr> expected;
    };
    const Case cases[] = {
        {-1, -1, -1, -1, false, {a, b, c}},
        {-1, -1, -1, -1, true, {a, c}},
        {kTypeSocks5 | kTypeSocks4, -1, -1, -1, false, {b, c}},
        {-1, kAnonHigh, -1, -1, false, {c}},
        {-1, -1, kChainRunning, -1, false, {a, c}},
        {-1, -1, -1, 1, false, {b, c}},
        {-1, -1, -1, 0, false, {a}},
    };
    for (const Case& k : cases) {
        std::vector<ChainPtr> out;
        chains.collectChains(k.type, k.anonymity, k.state, k.isDefault, k.inUse, out);
        EXPECT_EQ(out, k.expected) << k.type << " " << k.anonymity << " " << k.state << " "
                                   << k.isDefault << " " << k.inUse;
    }
}

TEST_F(ChainStoreTest, DeleteChainPostsInOrderAndDropsItsPlaceholders) {
    chains.setEngine(&engine);
    proxies.setChainStore(&chains);
    Proxy ordinary;
    ordinary.host = "1.2.3.4";
    Proxy placeholder;
    placeholder.randomLinkMarker = kMarkerPlaceholder;
    ProxyPtr p1 = proxies.addNew(ordinary);
    ProxyPtr ph = proxies.addNew(placeholder);
    ProxyPtr other = proxies.addNew(placeholder);  // another chain's placeholder
    ChainPtr c = add("A", kTypeHttp, 0, kChainStopped, {p1->id, ph->id});
    add("B", kTypeHttp, 0, kChainStopped, {other->id});
    engine.posts.clear();

    chains.deleteChain(c);
    EXPECT_EQ(engine.posts, (std::vector<FakeEngine::Post>{{c->id, FakeEngine::kStop},
                                                           {c->id, FakeEngine::kEndAllRequests},
                                                           {c->id, FakeEngine::kQuit}}));
    EXPECT_EQ(proxies.snapshot(), (std::vector<ProxyPtr>{p1, other}));
    EXPECT_EQ(chains.findById(c->id), nullptr);
    // A chain no longer in the store is ignored.
    chains.deleteChain(c);
    EXPECT_EQ(engine.posts.size(), 3u);
    EXPECT_EQ(proxies.count(), 2u);
}

TEST_F(ChainStoreTest, StartListenersRules) {
    // id 1: non-default RUNNING; 2: non-default STOPPED; 3: default RUNNING; 4: default STOPPED.
    std::string bytes = header("ORVANDELQUISTRAM 2.DAT1") + le32(4) +
                        chainBytes(1, "A", 9001, kChainRunning, 1, 0, 0, 1, 1, 0, "", {}) +
                        chainBytes(2, "B", 9002, kChainStopped, 1, 0, 0, 1, 1, 0, "", {}) +
                        chainBytes(3, "C", 9003, kChainRunning, 2, 0, 0, 1, 1, 1, "", {}) +
                        chainBytes(4, "D", 9004, kChainStopped, 4, 0, 0, 1, 1, 1, "", {});
    struct Case {
        bool agentOn;
        std::vector<FakeEngine::Post> expected;
    };
    const Case cases[] = {
        {false, {{1, FakeEngine::kStart}}},
        // The server last: no request may arrive before its default chain runs.
        {true,
         {{1, FakeEngine::kStart},
          {3, FakeEngine::kStart},
          {4, FakeEngine::kStart},
          {0, FakeEngine::kStart}}},
    };
    for (const Case& k : cases) {
        TempDataDir d;
        d.write("services.dat", bytes);
        ProxyStore p(d.str(), sink);
        ChainStore s(d.str(), sink, p);
        FakeEngine e;
        s.setEngine(&e);
        ASSERT_TRUE(s.load("MAIN", 8080));
        s.startListeners(k.agentOn);
        EXPECT_EQ(e.posts, k.expected) << k.agentOn;
    }
}

TEST_F(ChainStoreTest, ARunningChainRunsAgainAfterRestart) {
    chains.setEngine(&engine);
    engine.stopAtOnce = true;  // the chain threads handle STOP before the save
    ASSERT_FALSE(chains.load("MAIN", 8080));
    ChainPtr running = add("RUN", kTypeHttp, 0);
    add("IDLE", kTypeHttp, 0);
    running->state = kChainRunning;  // as its thread would after START

    // Shutdown: STOP, save, then the engine's end phases.
    chains.stopListeners();
    EXPECT_EQ(running->state.load(), kChainStopped);
    ASSERT_TRUE(chains.save());
    chains.stopAndEndAll();
    EXPECT_EQ(engine.stopAndEndAllCalls, 1);
    ASSERT_TRUE(chains.save());  // a later save keeps the recorded states too

    ProxyStore p2(dir.str(), sink);
    ChainStore next(dir.str(), sink, p2);
    FakeEngine e2;
    next.setEngine(&e2);
    ASSERT_TRUE(next.load("MAIN", 8080));
    next.startListeners(false);
    EXPECT_EQ(e2.posts, (std::vector<FakeEngine::Post>{{running->id, FakeEngine::kStart}}));
}

TEST_F(ChainStoreTest, StopListenersPostsToEveryThread) {
    chains.setEngine(&engine);
    ASSERT_FALSE(chains.load("MAIN", 8080));
    add("A", kTypeHttp, 1);
    add("B", kTypeHttp, 0);
    engine.posts.clear();
    chains.stopListeners();
    EXPECT_EQ(engine.posts,
              (std::vector<FakeEngine::Post>{
                  {0, FakeEngine::kStop}, {1, FakeEngine::kStop}, {2, FakeEngine::kStop}}));
}

TEST_F(ChainStoreTest, HighestPossibleIdDoesNotWrap) {
    dir.write("services.dat", header("ORVANDELQUISTRAM 2.DAT1") + le32(1) +
                                  chainBytes(std::numeric_limits<int32_t>::max(), "A", 1, 1, 1, 0,
                                             0, 1, 1, 0, "", {}));
    ASSERT_TRUE(chains.load("MAIN", 8080));
    EXPECT_EQ(add("B", kTypeHttp, 0)->id, 1);
    EXPECT_EQ(add("C", kTypeHttp, 0)->id, 2);
}
