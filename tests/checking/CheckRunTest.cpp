// The pool of checker threads: positions per thread, progress messages, the end commands,
// abort, and the deletion of bad proxies after the check.

#include <gtest/gtest.h>

#include <map>

#include "CheckFixture.h"
#include "CheckPeers.h"
#include "checking/ProxyCheckThread.h"
#include "core/ProxyFactsStore.h"
#include "core/ProxyStore.h"

namespace orq::test {
namespace {

using checking::ProxyChecker;
using checking::ProxyCheckRun;

class CheckRunTest : public CheckFixture {
protected:
    CheckRunTest() { settings.checkerScriptUrl = script.url(); }

    CheckerScriptServer script;
    CheckNotifier page;
    ProxyChecker checker{settings, countries, &log};
};

// Even positions point at a live tinyproxy and odd ones at a port with no listener, so the five
// proxies must end as three good and two bad.
TEST_F(CheckRunTest, TwoThreadsShareFiveProxiesByPosition) {
    Tinyproxy tinyproxy;
    std::vector<ProxyPtr> proxies;
    for (int i = 0; i < 5; ++i) {
        proxies.push_back(proxyAt(i % 2 == 0 ? tinyproxy.port() : freeLoopbackPort()));
    }
    ProxyCheckRun run(settings, checker, page, nullptr);
    ASSERT_TRUE(run.start(proxies, 2));
    EXPECT_FALSE(run.start(proxies, 2)) << "a second check while one runs";
    // Both ended messages must be recorded before the test goes on, one for each thread.
    ASSERT_TRUE(pollUntil([&] { return page.count<ui::ProxyCheckThreadEnded>() == 2; }));
    run.wait();
    EXPECT_FALSE(run.running());
    EXPECT_EQ(run.tally(), (checking::CheckTally{5, 5, 3, 2}));

    // Reports are matched to the list by address, so at() throws if a report carries a copy
    // instead of the proxy that was passed in.
    std::map<const Proxy*, size_t> position;
    for (size_t i = 0; i < proxies.size(); ++i) position[proxies[i].get()] = i;
    std::map<std::thread::id, std::vector<size_t>> byThread;
    std::map<size_t, int> started, finished;
    for (const Posted& p : page.posted()) {
        const auto* report = std::get_if<ui::ProxyCheckReport>(&p.message);
        if (!report) continue;
        const size_t at = position.at(report->proxy.get());
        if (report->step == ui::ProxyCheckReport::Step::Started) {
            byThread[p.thread].push_back(at);
            EXPECT_EQ(finished[at], 0) << "started comes before finished";
            ++started[at];
        } else {
            ++finished[at];
        }
    }
    // Thread ids sort in no useful order, so the shares are sorted by content. The order inside a
    // share is left alone: with two threads, one must take 0, 2, 4 and the other 1, 3, each in
    // ascending order.
    std::vector<std::vector<size_t>> shares;
    for (auto& [thread, list] : byThread) shares.push_back(list);
    std::sort(shares.begin(), shares.end());
    EXPECT_EQ(shares, (std::vector<std::vector<size_t>>{{0, 2, 4}, {1, 3}}));
    for (size_t i = 0; i < proxies.size(); ++i) {
        EXPECT_EQ(started[i], 1);
        EXPECT_EQ(finished[i], 1);
        EXPECT_EQ(proxies[i]->state.load(), i % 2 == 0 ? kProxyGood : kProxyBad) << i;
    }
}

// Runs the same check twice, first keeping bad proxies and then deleting them. Three threads for
// two proxies also covers a run with more threads than work.
TEST_F(CheckRunTest, BadProxiesAreDeletedAfterTheCheckWhenTheSettingsSaySo) {
    Tinyproxy tinyproxy;
    StderrMessageSink sink;
    TempDir dir;
    for (const bool deleteBad : {false, true}) {
        SCOPED_TRACE(deleteBad);
        settings.deleteBadProxiesAutomatically = deleteBad;
        ProxyStore store(dir.path(), sink);
        Proxy live;
        live.host = "127.0.0.1";
        live.port = tinyproxy.port();
        Proxy dead = live;
        dead.port = freeLoopbackPort();
        store.addNew(live);
        store.addNew(dead);
        std::atomic<bool> finished{false};
        size_t countAtFinish = 0;
        ProxyCheckRun run(settings, checker, page, &store);
        // The count is taken inside the callback, which proves that deletion is over by the time
        // the run reports its end. The atomic flag is set last, so the test thread reads a
        // complete count once it sees true.
        run.setFinished([&] {
            countAtFinish = store.count();
            finished = true;
        });
        ASSERT_TRUE(run.start(store.snapshot(), 3));
        // The flag is polled because the page is never cleared between passes and still holds the
        // first pass's ended messages.
        ASSERT_TRUE(pollUntil([&] { return finished.load(); }));
        run.wait();
        EXPECT_EQ(countAtFinish, deleteBad ? 1u : 2u);
        // The live proxy was added first, so it is at position 0 whether or not the dead one was
        // removed.
        EXPECT_EQ(store.at(0)->port, tinyproxy.port());
    }
}

// "DELETE PROXIES BAD IN N CHECKS IN A ROW" with N = 2: a dead proxy goes after its second
// bad check, and a proxy that came back in between starts its count again.
TEST_F(CheckRunTest, ProxiesBadInNChecksInARowAreDeleted) {
    Tinyproxy tinyproxy;
    StderrMessageSink sink;
    TempDir dir;
    ProxyStore store(dir.path(), sink);
    ProxyFactsStore facts;
    checker.setFacts(&facts);
    settings.checkHistory = 1;
    settings.deleteBadInARow = 2;
    Proxy fields;
    fields.host = "127.0.0.1";
    fields.port = freeLoopbackPort();
    const ProxyPtr dead = store.addNew(fields);
    fields.port = tinyproxy.port();
    const ProxyPtr live = store.addNew(fields);
    // The live one was bad once before: one bad result and then a good one is no row.
    facts.update(factsKey(live->host, live->port), [](ProxyFacts& f) { f.add({1, false, 0, 0}); });
    auto runOnce = [&] {
        ProxyCheckRun run(settings, checker, page, &store);
        ASSERT_TRUE(run.start(store.snapshot(), 2));
        run.wait();
    };
    runOnce();
    EXPECT_EQ(store.count(), 2u);
    runOnce();
    ASSERT_EQ(store.count(), 1u);
    EXPECT_EQ(store.at(0), live);
    EXPECT_EQ(facts.facts(factsKey(live->host, live->port))->history.size(), 3u);
}

// The user deletes the proxy under check and one still waiting for its turn: the reports keep
// the first alive until they are handled, the second is skipped, neither comes back to the list
// nor counts in the tally, and nothing is kept once the reports are gone.
TEST_F(CheckRunTest, ProxiesDeletedDuringACheckStayAliveUntilReportedAndCountNowhere) {
    Tinyproxy tinyproxy;
    StderrMessageSink sink;
    TempDir dir;
    ProxyStore store(dir.path(), sink);
    Proxy fields;
    fields.host = "127.0.0.1";
    fields.port = freeLoopbackPort();
    // Only ids are kept here, and a weak pointer below, because a shared pointer held by the test
    // would hide whether anything else keeps the proxy alive.
    const int32_t underCheck = store.addNew(fields)->id;
    fields.port = tinyproxy.port();
    // This one uses the same working port as the kept proxy, so if it were checked by mistake it
    // would count as good and show in the tally.
    const int32_t waiting = store.addNew(fields)->id;
    const int32_t kept = store.addNew(fields)->id;
    std::weak_ptr<Proxy> gone = store.findById(underCheck);

    // Deleted on the checker thread the moment its check starts, as a user could.
    page.setHook([&](const ui::Message& m) {
        const auto* report = std::get_if<ui::ProxyCheckReport>(&m);
        if (report && report->step == ui::ProxyCheckReport::Step::Started &&
            report->proxy->id == underCheck)
            store.deleteEntries({store.findById(underCheck), store.findById(waiting)});
    });
    auto run = std::make_unique<ProxyCheckRun>(settings, checker, page, &store);
    // A single thread fixes the order: the first proxy's start deletes the second before its turn
    // comes. The snapshot is a temporary, so the test itself keeps no list of proxies.
    ASSERT_TRUE(run->start(store.snapshot(), 1));
    ASSERT_TRUE(pollUntil([&] { return page.count<ui::ProxyCheckThreadEnded>() == 1; }, 20s));
    run->wait();
    // Three proxies went in, but only the kept one counts. The deleted proxy's bad result is
    // missing although its check ran to the end.
    EXPECT_EQ(run->tally(), (checking::CheckTally{1, 1, 1, 0}));
    run.reset();  // the run lets go of its list: the reports alone hold the deleted proxy

    std::vector<std::pair<int32_t, ui::ProxyCheckReport::Step>> reports;
    for (const Posted& p : page.posted())
        if (const auto* r = std::get_if<ui::ProxyCheckReport>(&p.message))
            reports.emplace_back(r->proxy->id, r->step);
    using Step = ui::ProxyCheckReport::Step;
    EXPECT_EQ(reports, (std::vector<std::pair<int32_t, Step>>{{underCheck, Step::Started},
                                                              {underCheck, Step::Finished},
                                                              {kept, Step::Started},
                                                              {kept, Step::Finished}}));
    ASSERT_FALSE(gone.expired()) << "a report keeps its proxy";
    EXPECT_EQ(gone.lock()->state.load(), kProxyBad);
    ASSERT_EQ(store.count(), 1u) << "nothing deleted comes back";
    EXPECT_EQ(store.at(0)->id, kept);
    EXPECT_EQ(store.at(0)->state.load(), kProxyGood);
    // The hook refers to locals of this test, while the page belongs to the fixture and outlives
    // them.
    page.setHook(nullptr);
    // Drops the recorded reports, the last owners of the deleted proxy now that the store and the
    // run have let go of it.
    page.clear();
    EXPECT_TRUE(gone.expired()) << "handled reports leave nothing behind";
}

TEST_F(CheckRunTest, AbortStopsEveryThreadWhileItWaits) {
    // Silent proxies with a long time-out: only the abort can end these checks soon.
    settings.checkTimeout = 60;
    SilentPeer silent;
    std::vector<ProxyPtr> proxies;
    for (int i = 0; i < 6; ++i) proxies.push_back(proxyAt(silent.port()));
    ProxyCheckRun run(settings, checker, page, nullptr);
    EXPECT_EQ(run.phase(), checking::CheckPhase::Idle);
    ASSERT_TRUE(run.start(proxies, 3));
    EXPECT_EQ(run.phase(), checking::CheckPhase::Checking);
    ASSERT_TRUE(
        pollUntil([&] { return page.countReports(ui::ProxyCheckReport::Step::Started) == 3; }));
    // Every thread is inside its first check, waiting for the silent proxy.
    ASSERT_TRUE(pollUntil([&] { return silent.connections() >= 3; }));
    run.abort();
    EXPECT_EQ(run.phase(), checking::CheckPhase::Aborting);
    ASSERT_TRUE(pollUntil([&] { return page.count<ui::ProxyCheckThreadEnded>() == 3; }, 20s))
        << "the waits did not give up";
    run.wait();
    EXPECT_EQ(run.phase(), checking::CheckPhase::Idle);
    EXPECT_EQ(page.countReports(ui::ProxyCheckReport::Step::Started), 3u)
        << "no proxy is started after the abort";
    for (size_t i = 0; i < proxies.size(); ++i) {
        EXPECT_EQ(proxies[i]->state.load(), i < 3 ? kProxyBad : kProxyUnknown) << i;
        EXPECT_FALSE(proxies[i]->cancel.load()) << i;
    }

    // The next check starts afresh.
    settings.checkTimeout = 2;
    Tinyproxy tinyproxy;
    auto proxy = proxyAt(tinyproxy.port());
    ASSERT_TRUE(run.start({proxy}, 1));
    EXPECT_NE(run.phase(), checking::CheckPhase::Aborting) << "the abort was of the last check";
    ASSERT_TRUE(pollUntil([&] { return !run.running(); }));
    run.wait();
    EXPECT_EQ(proxy->state.load(), kProxyGood);
}

}  // namespace
}  // namespace orq::test
