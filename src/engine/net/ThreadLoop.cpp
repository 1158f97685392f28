#include "engine/net/ThreadLoop.h"

#include <linux/futex.h>
#include <malloc.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "engine/net/DetachedThread.h"

namespace orq::engine {

namespace {
thread_local ThreadLoop* t_current = nullptr;

// Detached threads still running, so the engine can wait for the last one at exit.
std::mutex g_detachedMutex;
std::condition_variable g_detachedCv;
int g_detachedCount = 0;

void detachedLoopBegins() {
    std::lock_guard lock(g_detachedMutex);
    ++g_detachedCount;
}

void detachedLoopEnded() {
    std::lock_guard lock(g_detachedMutex);
    --g_detachedCount;
    g_detachedCv.notify_all();
}

// One idle pooled thread, on its own stack while it waits. The loop it is given comes
// with a wake-up of this thread alone: no shared condition variable that every hand-out
// and every waiter would contend for.
struct IdleThread {
    ThreadLoop* work = nullptr;
    std::atomic<uint32_t> given{0};

    void give(ThreadLoop* loop) {
        work = loop;
        given.store(1, std::memory_order_release);
        ::syscall(SYS_futex, &given, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
    }
    // True once given a loop; false when `wait` passed first.
    bool waitGiven(std::chrono::milliseconds wait) {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (given.load(std::memory_order_acquire) == 0) {
            const auto left = deadline - std::chrono::steady_clock::now();
            if (left <= std::chrono::nanoseconds(0)) return false;
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
            ::syscall(SYS_futex, &given, FUTEX_WAIT_PRIVATE, 0, &ts, nullptr, 0);
        }
        return true;
    }
};

// Threads that finished a detached loop wait here a while for the next one: creating a
// thread (stack pages, clone) is most of what a short request costs. The thread that
// waited least is given work first: its stack and caches are still warm, and the others
// time out and end.
struct IdleThreads {
    std::mutex mutex;
    std::vector<IdleThread*> idle;

    // Gives the loop to the most recently idle thread; false when none waits.
    bool handOut(ThreadLoop* loop) {
        IdleThread* thread = nullptr;
        {
            std::lock_guard lock(mutex);
            if (idle.empty()) return false;
            thread = idle.back();
            idle.pop_back();
        }
        thread->give(loop);
        return true;
    }
};
constexpr size_t kMaxIdleThreads = 64;
constexpr auto kIdleThreadKeep = std::chrono::seconds(30);
// A thread idle this long gives back what a burst left resident (releaseIdleStack,
// trimArenas).
constexpr auto kIdleRelease = std::chrono::milliseconds(300);

IdleThreads& idleThreads() {
    // Never destroyed: an idle thread may still wait on it while the process exits.
    static IdleThreads* threads = new IdleThreads;
    return *threads;
}

// When a pooled thread last finished a loop, and when malloc was last trimmed.
std::atomic<int64_t> g_lastWorkEndMs{0};
std::atomic<int64_t> g_lastTrimMs{0};

int64_t steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Once the requests of a burst have ended, their memory would stay resident: the
// pages of the idle thread's stack that the request used, and the free pages inside malloc's
// arenas (malloc gives back only the top of a heap by itself). Both are handed back to the
// kernel; the first use after that takes fresh pages again.
void releaseIdleStack() {
    pthread_attr_t attr;
    if (::pthread_getattr_np(::pthread_self(), &attr) == 0) {
        void* base = nullptr;
        size_t size = 0;
        ::pthread_attr_getstack(&attr, &base, &size);
        ::pthread_attr_destroy(&attr);
        // Everything well below this frame is unused while the thread waits: from the stack's
        // (page-aligned) low end to 8 KiB below here, in whole pages.
        char here = 0;
        char* const low = static_cast<char*>(base);
        const auto page = static_cast<ptrdiff_t>(::sysconf(_SC_PAGESIZE));
        const ptrdiff_t unused = (&here - low - 8 * 1024) / page * page;
        if (base && unused > 0) ::madvise(low, static_cast<size_t>(unused), MADV_DONTNEED);
    }
}

// True when the arenas were trimmed, or need no trim: nothing ended since the last one.
bool trimArenas() {
    // One trim after each burst, at most one a second: it walks every arena under its lock.
    const int64_t now = steadyMs();
    int64_t last = g_lastTrimMs.load();
    if (last >= g_lastWorkEndMs.load()) return true;
    if (now - last < 1000 || !g_lastTrimMs.compare_exchange_strong(last, now)) return false;
    ::malloc_trim(0);
    return true;
}
}  // namespace

void ThreadLoop::waitDetachedThreads() {
    std::unique_lock lock(g_detachedMutex);
    g_detachedCv.wait(lock, [] { return g_detachedCount == 0; });
}

namespace {
// Wake-up descriptors of ended loops, kept for the next ones: a request makes a loop, and
// two system calls less per request count. One may still hold a count from its last post; a
// wake-up with an empty queue does nothing.
struct SpareWakeFds {
    std::mutex mutex;
    std::vector<int> fds;
};
constexpr size_t kMaxSpareWakeFds = 64;

SpareWakeFds& spareWakeFds() {
    // Never destroyed: loops may end while the process exits.
    static SpareWakeFds* spare = new SpareWakeFds;
    return *spare;
}
}  // namespace

ThreadLoop::ThreadLoop(size_t stackBytes) : m_stackBytes(stackBytes) {
    {
        SpareWakeFds& spare = spareWakeFds();
        std::lock_guard lock(spare.mutex);
        if (!spare.fds.empty()) {
            m_wakeFd = spare.fds.back();
            spare.fds.pop_back();
            return;
        }
    }
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

ThreadLoop::~ThreadLoop() {
    if (m_started && !m_joined && !m_pooled) {
        if (isLoopThread()) {
            ::pthread_detach(m_thread);
        } else {
            postQuit();
            ::pthread_join(m_thread, nullptr);
        }
    }
    if (m_wakeFd < 0) return;
    {
        SpareWakeFds& spare = spareWakeFds();
        std::lock_guard lock(spare.mutex);
        if (spare.fds.size() < kMaxSpareWakeFds) {
            spare.fds.push_back(m_wakeFd);
            return;
        }
    }
    ::close(m_wakeFd);
}

bool ThreadLoop::start() {
    if (m_started || m_wakeFd < 0) return false;
    pthread_attr_t attr;
    ::pthread_attr_init(&attr);
    ::pthread_attr_setstacksize(&attr, m_stackBytes);
    const int rc = ::pthread_create(&m_thread, &attr, &ThreadLoop::threadMain, this);
    ::pthread_attr_destroy(&attr);
    m_started = rc == 0;
    return m_started;
}

namespace {
void limitArenas() {
    // malloc gives every thread that meets a busy arena one of its own, up to eight per core,
    // each keeping its pages: two are plenty for threads that mostly wait.
    static const bool arenasLimited = ::mallopt(M_ARENA_MAX, 2) != 0;
    (void)arenasLimited;
}
}  // namespace

bool ThreadLoop::runHere(std::shared_ptr<ThreadLoop> self) {
    limitArenas();
    ThreadLoop* const loop = self.get();
    if (!loop || loop->m_started || loop->m_wakeFd < 0) return false;
    loop->m_started = true;
    loop->m_pooled = true;
    loop->m_self = std::move(self);
    detachedLoopBegins();
    runDetached(loop);
    g_lastWorkEndMs = steadyMs();
    return true;
}

void ThreadLoop::releaseIdleMemory() {
    releaseIdleStack();
    trimArenas();
}

bool ThreadLoop::startDetached(std::shared_ptr<ThreadLoop> self) {
    limitArenas();
    m_self = std::move(self);
    detachedLoopBegins();
    bool started = false;
    if (m_stackBytes != kDefaultStackBytes) {
        started = start();
    } else if (!m_started && m_wakeFd >= 0) {
        m_started = true;
        m_pooled = true;
        if (idleThreads().handOut(this)) return true;
        started = startDetachedThread(m_stackBytes, &ThreadLoop::pooledMain, this);
        if (!started) {
            m_started = false;
            m_pooled = false;
        }
    }
    if (!started) {
        m_self.reset();
        detachedLoopEnded();
        return false;
    }
    return true;
}

void* ThreadLoop::pooledMain(void* arg) {
    auto* loop = static_cast<ThreadLoop*>(arg);
    IdleThreads& pool = idleThreads();
    for (;;) {
        runDetached(loop);
        g_lastWorkEndMs = steadyMs();
        IdleThread me;
        bool surplus = false;
        {
            std::lock_guard lock(pool.mutex);
            surplus = pool.idle.size() >= kMaxIdleThreads;
            if (!surplus) pool.idle.push_back(&me);
        }
        if (surplus) {
            // Its stack goes to the C library's cache of stacks: without the pages the
            // request used.
            releaseIdleStack();
            return nullptr;
        }
        // Quiet for a moment: give memory back (again while a trim is due but was just done
        // by another thread), then wait for work as long as the thread is kept.
        bool got = me.waitGiven(kIdleRelease);
        auto waited = kIdleRelease;
        if (!got) releaseIdleStack();
        while (!got && !trimArenas() && waited < kIdleThreadKeep) {
            got = me.waitGiven(kIdleRelease);
            waited += kIdleRelease;
        }
        if (!got && waited < kIdleThreadKeep) got = me.waitGiven(kIdleThreadKeep - waited);
        if (!got) {
            std::unique_lock lock(pool.mutex);
            const auto it = std::find(pool.idle.begin(), pool.idle.end(), &me);
            if (it != pool.idle.end()) {
                pool.idle.erase(it);
                return nullptr;
            }
            // Handed a loop just as the wait ran out: it is on its way.
            lock.unlock();
            while (!me.waitGiven(kIdleThreadKeep)) {
            }
        }
        loop = me.work;
    }
}

void ThreadLoop::runDetached(ThreadLoop* loop) {
    t_current = loop;
    loop->run();
    // Dropping the last reference deletes the object here, on its own thread.
    std::shared_ptr<ThreadLoop> keep = std::move(loop->m_self);
    keep.reset();
    t_current = nullptr;
    detachedLoopEnded();
}

void* ThreadLoop::threadMain(void* arg) {
    auto* loop = static_cast<ThreadLoop*>(arg);
    t_current = loop;
    loop->run();
    // Dropping the last reference deletes the object here, on its own thread.
    std::shared_ptr<ThreadLoop> keep = std::move(loop->m_self);
    const bool detached = keep != nullptr;
    keep.reset();
    t_current = nullptr;
    if (detached) detachedLoopEnded();
    return nullptr;
}

void ThreadLoop::run() {
    if (beforeLoop()) {
        std::vector<pollfd> fds;
        while (!m_quit) {
            if (m_selfPosted) {
                m_selfPosted = false;
                drainMessages(false);
                continue;
            }
            fds.clear();
            fds.push_back({m_wakeFd, POLLIN, 0});
            for (const auto& w : m_watches) fds.push_back({w.fd, w.events, 0});
            const int n = ::poll(fds.data(), fds.size(), -1);
            if (n < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (fds[0].revents & POLLIN) {
                drainMessages(true);
            }
            for (size_t i = 1; i < fds.size() && !m_quit; ++i) {
                if (fds[i].revents == 0) continue;
                // A callback may have removed or replaced watches: look the fd up again.
                for (auto& w : m_watches) {
                    if (w.fd == fds[i].fd) {
                        auto cb = w.callback;
                        cb(fds[i].revents);
                        break;
                    }
                }
            }
        }
    }
    afterLoop();
    m_threadEnded->set();
}

void ThreadLoop::drainMessages(bool readWake) {
    if (readWake) {
        // One read takes the whole count of an eventfd.
        uint64_t count;
        [[maybe_unused]] ssize_t r = ::read(m_wakeFd, &count, sizeof count);
    }
    // The queue is taken whole and its storage handed back once drained: a loop allocates for
    // its messages only when more come at once than ever before.
    std::vector<Call> calls;
    for (;;) {
        {
            std::lock_guard lock(m_queueMutex);
            if (m_queue.empty()) {
                if (calls.capacity() > m_queue.capacity()) m_queue.swap(calls);
                return;
            }
            calls.swap(m_queue);
        }
        for (auto it = calls.begin(); it != calls.end(); ++it) {
            (*it)();
            if (m_quit) {
                // What came after the quit stays queued, in order, and ends with the loop.
                std::lock_guard lock(m_queueMutex);
                m_queue.insert(m_queue.begin(), std::make_move_iterator(it + 1),
                               std::make_move_iterator(calls.end()));
                return;
            }
        }
        calls.clear();
    }
}

void ThreadLoop::post(Call call) {
    {
        std::lock_guard lock(m_queueMutex);
        m_queue.push_back(std::move(call));
    }
    // A loop posting to itself looks at its queue before it waits again: no wake-up needed.
    if (isLoopThread()) {
        m_selfPosted = true;
        return;
    }
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t r = ::write(m_wakeFd, &one, sizeof one);
}

void ThreadLoop::postQuit() {
    post([this] { m_quit = true; });
}

void ThreadLoop::join() {
    // A detached loop is only destroyed once its run is over: nothing to wait for.
    if (!m_started || m_joined || m_pooled || isLoopThread()) return;
    ::pthread_join(m_thread, nullptr);
    m_joined = true;
}

bool ThreadLoop::isLoopThread() const {
    return t_current == this;
}

void ThreadLoop::watch(int fd, short events, std::function<void(short)> callback) {
    for (auto& w : m_watches) {
        if (w.fd == fd) {
            w.events = events;
            w.callback = std::move(callback);
            return;
        }
    }
    m_watches.push_back({fd, events, std::move(callback)});
}

void ThreadLoop::unwatch(int fd) {
    for (auto it = m_watches.begin(); it != m_watches.end(); ++it) {
        if (it->fd == fd) {
            m_watches.erase(it);
            return;
        }
    }
}

}  // namespace orq::engine
