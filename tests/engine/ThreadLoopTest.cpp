// Detached loops (request threads) run on reused threads: each must start clean, end, and
// delete itself whichever thread drops the last reference.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "engine/ThreadLoop.h"

namespace orq::engine {
namespace {

std::atomic<int> g_alive{0};

class OneShotLoop : public ThreadLoop {
public:
    explicit OneShotLoop(std::atomic<int>& handled) : m_handled(handled) { ++g_alive; }
    ~OneShotLoop() override { --g_alive; }

    // Posted: the loop counts it and ends.
    void finish() {
        post([this] {
            ++m_handled;
            quitLoop();
        });
    }

    std::thread::id ranOn;
    bool wasLoopThread = false;

protected:
    bool initInstance() override {
        ranOn = std::this_thread::get_id();
        wasLoopThread = isLoopThread();
        return true;
    }

private:
    std::atomic<int>& m_handled;
};

TEST(ThreadLoopTest, ManyDetachedLoopsAllRunAndDeleteThemselves) {
    std::atomic<int> handled{0};
    constexpr int kLoops = 300;
    for (int i = 0; i < kLoops; ++i) {
        auto loop = std::make_shared<OneShotLoop>(handled);
        // Posted before the start: the message waits in the queue.
        loop->finish();
        ASSERT_TRUE(loop->startDetached(loop));
    }
    ThreadLoop::waitDetachedThreads();
    EXPECT_EQ(handled.load(), kLoops);
    EXPECT_EQ(g_alive.load(), 0);
}

TEST(ThreadLoopTest, SequentialLoopsReuseThreadsAndStartClean) {
    std::atomic<int> handled{0};
    std::set<std::thread::id> threads;
    constexpr int kLoops = 20;
    for (int i = 0; i < kLoops; ++i) {
        auto loop = std::make_shared<OneShotLoop>(handled);
        ASSERT_TRUE(loop->startDetached(loop));
        EXPECT_FALSE(loop->isLoopThread());
        loop->finish();
        ASSERT_TRUE(loop->threadEnded()->waitFor(std::chrono::seconds(10)));
        EXPECT_TRUE(loop->wasLoopThread);
        threads.insert(loop->ranOn);
        // The test holds the last reference: destroying it here must not wait or crash.
        loop.reset();
        ThreadLoop::waitDetachedThreads();
    }
    EXPECT_EQ(handled.load(), kLoops);
    EXPECT_EQ(g_alive.load(), 0);
    EXPECT_LT(threads.size(), static_cast<size_t>(kLoops));
}

class JoinedLoop : public ThreadLoop {
protected:
    bool initInstance() override { return false; }
};

TEST(ThreadLoopTest, OwnedLoopsStillJoin) {
    JoinedLoop loop;
    ASSERT_TRUE(loop.start());
    loop.join();
    EXPECT_TRUE(loop.threadEnded()->waitFor(std::chrono::milliseconds(0)));
}

// Calls run on the loop thread in the order posted, also when posted from several threads at
// once; a quit ends the loop after the calls posted before it, and what is posted after it
// never runs. The engine's shutdown (stop, end all requests, quit) relies on that order.
TEST(ThreadLoopTest, CallsRunInOrderOnTheLoopThreadUntilTheQuit) {
    class Plain : public ThreadLoop {};
    Plain loop;
    std::vector<int> ran;  // touched only on the loop thread
    std::atomic<bool> allOnLoop{true};
    auto gate = std::make_shared<Event>();
    loop.post([gate] { gate->wait(); });  // everything below queues up behind this
    ASSERT_TRUE(loop.start());
    constexpr int kPerThread = 200;
    std::vector<std::thread> posters;
    for (int t = 0; t < 2; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                loop.post([&, value = t * kPerThread + i] {
                    if (!loop.isLoopThread()) allOnLoop = false;
                    ran.push_back(value);
                });
            }
        });
    }
    for (auto& p : posters) p.join();
    loop.postQuit();
    loop.post([&] { ran.push_back(-1); });
    gate->set();
    ASSERT_TRUE(loop.threadEnded()->waitFor(std::chrono::seconds(10)));
    loop.join();
    EXPECT_TRUE(allOnLoop.load());
    ASSERT_EQ(ran.size(), size_t(2 * kPerThread));
    // Each poster's calls keep their order.
    for (int t = 0; t < 2; ++t) {
        int last = -1;
        for (int v : ran) {
            if (v / kPerThread != t) continue;
            EXPECT_GT(v, last);
            last = v;
        }
    }
}

}  // namespace
}  // namespace orq::engine
