// The pool of checker threads: positions per thread, progress messages, the end commands,
// abort, and the deletion of bad proxies after the check.

#include <gtest/gtest.h>

#include <map>

#include "CheckFixture.h"
#include "CheckPeers.h"
#include "checking/ProxyCheckThread.h"
#include "core/Messages.h"
#include "core/ProxyStore.h"

namespace orq::test {
namespace {

using checking::ProxyChecker;
using checking::ProxyCheckRun;

class CheckRunTest : public CheckFixture {
protected:
    CheckRunTest() { settings.checkerScriptUrl = script.url(); }

    CheckerScriptServer script;
    RecordingNotifier page;
    ProxyChecker checker{settings, countries, &log};
};

TEST_F(CheckRunTest, TwoThreadsShareFiveProxiesByPosition) {
    Tinyproxy tinyproxy;
    std::vector<ProxyPtr> proxies;
    for (int i = 0; i < 5; ++i) {
        proxies.push_back(proxyAt(i % 2 == 0 ? tinyproxy.port() : freeLoopbackPort()));
    }
    ProxyCheckRun run(settings, checker, page, nullptr);
    ASSERT_TRUE(run.start(proxies, 2));
    EXPECT_FALSE(run.start(proxies, 2)) << "a second check while one runs";
    ASSERT_TRUE(pollUntil([&] { return page.count(kCmdProxyCheckThreadEnded) == 2; }));
    run.wait();
    EXPECT_FALSE(run.running());
    EXPECT_EQ(run.tally(), (checking::CheckTally{5, 5, 3, 2}));

    std::map<intptr_t, size_t> position;
    for (size_t i = 0; i < proxies.size(); ++i) position[intptr_t(proxies[i].get())] = i;
    std::map<std::thread::id, std::vector<size_t>> byThread;
    std::map<size_t, int> started, finished;
    for (const Posted& p : page.posted()) {
        if (p.command == kMsgProxyCheckStarted) {
            EXPECT_EQ(p.proxy.get(), reinterpret_cast<Proxy*>(p.param)) << "carried by value";
            byThread[p.thread].push_back(position.at(p.param));
            EXPECT_EQ(finished[position.at(p.param)], 0) << "10004 comes before 10003";
            ++started[position.at(p.param)];
        } else if (p.command == kMsgProxyCheckFinished) {
            ++finished[position.at(p.param)];
        }
    }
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
        run.setFinished([&] {
            countAtFinish = store.count();
            finished = true;
        });
        ASSERT_TRUE(run.start(store.snapshot(), 3));
        ASSERT_TRUE(pollUntil([&] { return finished.load(); }));
        run.wait();
        EXPECT_EQ(countAtFinish, deleteBad ? 1u : 2u);
        EXPECT_EQ(store.at(0)->port, tinyproxy.port());
    }
}

TEST_F(CheckRunTest, AbortStopsEveryThreadWhileItWaits) {
    // Silent proxies with a long time-out: only the abort can end these checks soon.
    settings.checkTimeout = 60;
    FakeProxy silent(FakeProxy::Mode::Silent);
    std::vector<ProxyPtr> proxies;
    for (int i = 0; i < 6; ++i) proxies.push_back(proxyAt(silent.port()));
    ProxyCheckRun run(settings, checker, page, nullptr);
    ASSERT_TRUE(run.start(proxies, 3));
    ASSERT_TRUE(pollUntil([&] { return page.count(kMsgProxyCheckStarted) == 3; }));
    // Every thread is inside its first check, waiting for the silent proxy.
    ASSERT_TRUE(pollUntil([&] { return silent.connections() >= 3; }));
    run.abort();
    ASSERT_TRUE(pollUntil([&] { return page.count(kCmdProxyCheckThreadEnded) == 3; }, 20s))
        << "the waits did not give up";
    run.wait();
    EXPECT_EQ(page.count(kMsgProxyCheckStarted), 3u) << "no proxy is started after the abort";
    for (size_t i = 0; i < proxies.size(); ++i) {
        EXPECT_EQ(proxies[i]->state.load(), i < 3 ? kProxyBad : kProxyUnknown) << i;
        EXPECT_FALSE(proxies[i]->cancel.load()) << i;
    }

    // The next check starts afresh.
    settings.checkTimeout = 2;
    Tinyproxy tinyproxy;
    auto proxy = proxyAt(tinyproxy.port());
    ASSERT_TRUE(run.start({proxy}, 1));
    ASSERT_TRUE(pollUntil([&] { return !run.running(); }));
    run.wait();
    EXPECT_EQ(proxy->state.load(), kProxyGood);
}

}  // namespace
}  // namespace orq::test
