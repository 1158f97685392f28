#pragma once
// A worker thread with its own message queue: one thread running a poll() loop over the
// sockets it owns plus an eventfd that wakes it when another thread posts a message.
// Socket readiness becomes a callback on the owning thread.

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/net/Event.h"

namespace orq::engine {

class ThreadLoop {
public:
    // Small stacks: a burst of connections in their handshakes each hold a thread.
    static constexpr size_t kDefaultStackBytes = 256 * 1024;

    explicit ThreadLoop(size_t stackBytes = kDefaultStackBytes);
    virtual ~ThreadLoop();
    ThreadLoop(const ThreadLoop&) = delete;
    ThreadLoop& operator=(const ThreadLoop&) = delete;

    // Starts the thread: beforeLoop(), then the loop until quit, then afterLoop().
    bool start();
    // As start(), but the thread keeps `self` alive and drops it when it ends, so the
    // object deletes itself on its own thread (request threads). Such a loop runs on a
    // reused thread when one is idle: a thread per connection is costly to create.
    bool startDetached(std::shared_ptr<ThreadLoop> self);
    // As startDetached(), on the calling thread: runs the loop until it ends. For a thread
    // that took the work itself, as an accepting thread does. False, without running, when the loop
    // could not be started anywhere (no wake-up descriptor to be had).
    static bool runHere(std::shared_ptr<ThreadLoop> self);
    // Not started yet, and able to be.
    bool canStart() const { return !m_started && m_wakeFd >= 0; }
    // For a thread about to wait a long time for work: gives back the stack pages its last
    // work used, and once after a burst the free pages inside malloc's arenas.
    static void releaseIdleMemory();

    // A call to run on the loop thread. It carries what it needs by value or shared_ptr
    // (a request, an event to set); derived threads wrap it in named calls.
    using Call = std::function<void()>;
    // Thread-safe; calls run in order on the loop thread.
    void post(Call call);
    // The loop ends after the calls posted before this one.
    void postQuit();
    // Waits for the thread to end (never from the thread itself).
    void join();
    bool isLoopThread() const;
    // Set after afterLoop() returned.
    const std::shared_ptr<Event>& threadEnded() const { return m_threadEnded; }

    // Loop thread only. The callback gets the poll revents.
    void watch(int fd, short events, std::function<void(short)> callback);
    void unwatch(int fd);
    void quitLoop() { m_quit = true; }

    // Waits until every thread started with startDetached() has finished its work.
    static void waitDetachedThreads();

protected:
    virtual bool beforeLoop() { return true; }  // false: skip the loop
    virtual void afterLoop() {}

private:
    static void* threadMain(void* arg);
    static void* pooledMain(void* arg);
    // Runs the loop on the calling pooled thread until it ends.
    static void runDetached(ThreadLoop* loop);
    void run();
    void drainMessages(bool readWake);

    struct Watch {
        int fd;
        short events;
        std::function<void(short)> callback;
    };

    size_t m_stackBytes;
    int m_wakeFd = -1;
    pthread_t m_thread{};
    bool m_started = false;
    bool m_joined = false;
    bool m_pooled = false;  // runs on a reused thread: nothing to join or detach
    std::shared_ptr<ThreadLoop> m_self;
    std::mutex m_queueMutex;
    // Empty until the first post: most requests are never posted to.
    std::vector<Call> m_queue;
    std::vector<Watch> m_watches;
    bool m_quit = false;
    bool m_selfPosted = false;  // loop thread only
    std::shared_ptr<Event> m_threadEnded = std::make_shared<Event>();
};

}  // namespace orq::engine
