// The chain page's check bookkeeping and the safety of chains during a check: chains deleted
// or edited while the check thread works are neither freed under it nor lost, and a chain
// deleted before its turn is skipped.

#include <gtest/gtest.h>

#include "CheckFixture.h"
#include "CheckPeers.h"
#include "checking/ChainCheckRun.h"
#include "checking/ChainChecker.h"
#include "core/ChainEditSession.h"
#include "core/ChainStore.h"
#include "core/ProxyStore.h"
#include "engine/EngineContext.h"

namespace orq::test {
namespace {

using checking::ChainCheckRun;
using Step = ui::ChainCheckProgress::Step;

class ChainCheckRunTest : public CheckFixture {
protected:
    int32_t addProxy(uint16_t port) {
        Proxy fields;
        fields.host = "127.0.0.1";
        fields.port = port;
        fields.types = kTypeSocks5;
        fields.state = kProxyGood;
        return proxies.addNew(fields)->id;
    }
    ChainPtr addChain(std::vector<int32_t> links) {
        return chains.addNewChain("C", 0, kChainStopped, kTypeSocks5, 0, 0, 1, 1, 0,
                                  std::move(links));
    }

    StderrMessageSink sink;
    TempDir dir;
    ProxyStore proxies{dir.path(), sink};
    ChainStore chains{dir.path(), sink, proxies};
    NullUiNotifier ui;
    engine::EngineContext context{settings, log, ui, &proxies, &chains};
    checking::ChainChecker checker{context, countries};
};

TEST_F(ChainCheckRunTest, ChainsDeletedOrEditedDuringACheckStaySafe) {
    SilentPeer silent;
    Microsocks microsocks;
    const int32_t good = addProxy(microsocks.port());
    // The first chain waits on a silent proxy while the others are deleted and edited.
    const int32_t waiting = addProxy(silent.port());
    ChainPtr busy = addChain({waiting, good});
    ChainPtr doomed = addChain({good});
    ChainPtr edited = addChain({good});
    Proxy placeholder;
    placeholder.randomLinkMarker = kMarkerPlaceholder;
    ChainPtr withRandom = addChain({proxies.addNew(placeholder)->id});
    const int32_t doomedId = doomed->id;

    CheckNotifier page;
    ChainCheckRun run(checker, &chains, page);
    ASSERT_TRUE(run.start(chains.snapshot()));
    EXPECT_EQ(run.phase(), checking::CheckPhase::Checking);
    EXPECT_FALSE(run.start(chains.snapshot())) << "one check at a time";
    ASSERT_TRUE(pollUntil([&] { return silent.connections() > 0; }));

    // Deleted while under test and before its turn; edited before its turn; a chain whose
    // placeholder goes with it.
    chains.deleteChain(busy);
    chains.deleteChain(doomed);
    chains.deleteChain(withRandom);
    {
        ChainEditSession edit(chains, proxies, edited);
        edit.removeRows({0});
        edit.addProxies({proxies.findById(good), proxies.findById(good)});
        edit.commit(edit.openedFields());
    }
    busy.reset();
    doomed.reset();
    withRandom.reset();

    ASSERT_TRUE(pollUntil([&] { return page.chainCheckEnded(); }, 20s));
    EXPECT_EQ(run.phase(), checking::CheckPhase::Idle) << "idle before the end is told";
    std::vector<int32_t> started;
    for (const ChainPtr& chain : page.chainsAt(Step::Started)) started.push_back(chain->id);
    for (const ChainPtr& chain : page.chainsAt(Step::Finished))
        EXPECT_TRUE(chain) << "a message keeps its chain alive";
    size_t done = 0;
    for (const checking::ChainCheckResult& r : run.results()) done += r.done;
    EXPECT_EQ(done, page.chainsAt(Step::Finished).size()) << "every finished chain has its result";
    EXPECT_EQ(std::count(started.begin(), started.end(), doomedId), 0)
        << "a chain deleted before its turn is skipped";
    ASSERT_EQ(chains.count(), 1u);
    EXPECT_EQ(chains.at(0), edited);
    EXPECT_EQ(edited->linkIds, (std::vector<int32_t>{good, good}));
    EXPECT_EQ(edited->state.load(), kChainStopped);
    EXPECT_EQ(edited->anonymity.load(), kAnonHigh);
    EXPECT_NE(run.hopText(*edited).find(std::to_string(microsocks.port())), std::string::npos);
    for (const auto& p : proxies.snapshot()) EXPECT_FALSE(p->isPlaceholder());
}

TEST_F(ChainCheckRunTest, AbortIsAPhaseAndReportsFollowTheirChains) {
    SilentPeer silent;
    settings.chainTimeout = 60;
    ChainPtr chain = addChain({addProxy(silent.port()), addProxy(silent.port())});
    CheckNotifier page;
    ChainCheckRun run(checker, &chains, page);
    EXPECT_FALSE(run.start({})) << "nothing to check";
    ASSERT_TRUE(run.start({chain}));
    ASSERT_TRUE(pollUntil([&] { return silent.connections() > 0; }));
    run.abort();
    EXPECT_EQ(run.phase(), checking::CheckPhase::Aborting);
    ASSERT_TRUE(pollUntil([&] { return page.chainCheckEnded(); }, 20s));
    EXPECT_EQ(run.phase(), checking::CheckPhase::Idle);
    ASSERT_EQ(run.results().size(), 1u);
    EXPECT_TRUE(run.results()[0].report.aborted);
    EXPECT_EQ(run.hopText(*chain), "") << "an aborted check leaves no hop report";

    checking::ChainCheckReport report;
    report.hops = {{"127.0.0.1", 1080, 12, false}, {"127.0.0.1", 1081, 0, true}};
    run.record(chain, report);
    EXPECT_EQ(run.hopText(*chain), "127.0.0.1:1080 12 ms > 127.0.0.1:1081 failed");
    report.hops.resize(1);
    run.record(chain, report);
    EXPECT_EQ(run.hopText(*chain), "127.0.0.1:1080 12 ms") << "the last check counts";
    EXPECT_EQ(run.hopText(*addChain({})), "") << "a chain never checked has no report";
}

}  // namespace
}  // namespace orq::test
