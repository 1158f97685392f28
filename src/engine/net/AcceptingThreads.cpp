#include "engine/net/AcceptingThreads.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/net/DetachedThread.h"
#include "engine/net/ThreadLoop.h"

namespace orq::engine {

// What the threads of one start share; the last of them to leave frees it, so a thread
// coming back from a long request after a stop (or a restart) finds it still there.
struct AcceptingThreads::Shared {
    int fd = -1;
    Serve serve;
    std::mutex mutex;
    std::condition_variable allOut;
    bool open = true;
    int waiting = 0;     // threads in accept(), or on their way in
    int inside = 0;      // threads that may still call accept() or serve
    bool timed = false;  // accept() gives up after a quiet spell (while there are several)
};

namespace {
// While a burst has started threads, their waits run out after a quiet spell, so those left
// over can end; the one left waits without a time limit, so an idle agent never wakes.
void setAcceptTimeout(int fd, bool timed) {
    const timeval quiet{timed ? AcceptingThreads::kQuietSeconds : 0, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &quiet, sizeof quiet);
}
}  // namespace

bool AcceptingThreads::start(int listenFd, Serve serve) {
    stop();
    setAcceptTimeout(listenFd, false);
    auto shared = std::make_shared<Shared>();
    shared->fd = listenFd;
    shared->serve = std::move(serve);
    if (!spawn(shared)) return false;
    m_shared = std::move(shared);
    return true;
}

void AcceptingThreads::stop() {
    if (!m_shared) return;
    const std::shared_ptr<Shared> shared = std::move(m_shared);
    std::unique_lock lock(shared->mutex);
    shared->open = false;
    // Every accept() waiting on the socket, or made from now on, fails at once.
    ::shutdown(shared->fd, SHUT_RDWR);
    shared->allOut.wait(lock, [&] { return shared->inside == 0; });
}

bool AcceptingThreads::spawn(const std::shared_ptr<Shared>& shared) {
    auto* arg = new std::shared_ptr<Shared>(shared);
    // The requests run on these threads: the stack pooled request threads have.
    const bool started =
        startDetachedThread(ThreadLoop::kDefaultStackBytes, &AcceptingThreads::threadMain, arg);
    if (!started) delete arg;
    return started;
}

void* AcceptingThreads::threadMain(void* arg) {
    std::shared_ptr<Shared> shared = std::move(*static_cast<std::shared_ptr<Shared>*>(arg));
    delete static_cast<std::shared_ptr<Shared>*>(arg);
    acceptLoop(shared);
    return nullptr;
}

void AcceptingThreads::acceptLoop(const std::shared_ptr<Shared>& s) {
    bool quiet = false;  // the last wait ran out without a connection
    for (;;) {
        {
            std::lock_guard lock(s->mutex);
            if (!s->open) return;
            // After a burst, the threads it made end one by one as their waits run out, and so
            // does one that comes back from a long request to find another waiting for good.
            if (s->waiting > 0 && (quiet || !s->timed)) break;
            if (quiet && s->timed) {
                s->timed = false;
                setAcceptTimeout(s->fd, false);
            }
            ++s->waiting;
            ++s->inside;
        }
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        const int fd = ::accept4(s->fd, reinterpret_cast<sockaddr*>(&peer), &length,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
        const int error = errno;
        bool open = false;
        bool lastWaiting = false;
        {
            std::lock_guard lock(s->mutex);
            --s->waiting;
            open = s->open;
            lastWaiting = s->waiting == 0;
            if (fd >= 0 && open && lastWaiting && !s->timed) {
                s->timed = true;
                setAcceptTimeout(s->fd, true);
            }
        }
        std::shared_ptr<ThreadLoop> loop;
        if (fd >= 0) {
            if (open) {
                loop = s->serve(fd, SocketAddress(reinterpret_cast<sockaddr*>(&peer), length));
            } else {
                ::close(fd);
            }
        }
        {
            std::lock_guard lock(s->mutex);
            if (--s->inside == 0 && !s->open) s->allOut.notify_all();
        }
        if (loop) {
            // The next connection must not wait for this request to end.
            if (lastWaiting) spawn(s);
            quiet = false;
            ThreadLoop::runHere(std::move(loop));
            continue;
        }
        if (fd >= 0 || error == EINTR || error == ECONNABORTED) continue;
        if (error == EAGAIN || error == EWOULDBLOCK) {
            quiet = true;
            ThreadLoop::releaseIdleMemory();
            continue;
        }
        // Out of descriptors or memory (or stopped: the loop ends above): the connection waits
        // in the queue; try again in a moment instead of spinning on it.
        if (open) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // One too many: its stack goes to the C library's cache without the pages it used.
    if (!quiet) ThreadLoop::releaseIdleMemory();
}

}  // namespace orq::engine
