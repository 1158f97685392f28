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

}  // namespace
}  // namespace orq::engine
