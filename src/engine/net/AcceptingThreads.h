#pragma once
// The threads that take a listening socket's connections. Each waits in accept() and serves
// the connection it gets on its own stack, so a request starts on the thread the kernel woke
// for it: no thread in between that accepts and hands over. Whenever the last waiting thread
// takes a connection it starts another first, so there is always one waiting; after a quiet
// spell the waiting threads end, but one, which then waits without waking.

#include <functional>
#include <memory>

#include "engine/net/SocketAddress.h"

namespace orq::engine {

class ThreadLoop;

class AcceptingThreads {
public:
    // Makes the loop that serves an accepted connection (non-blocking, close-on-exec), or
    // nullptr when it cannot be served. Runs on an accepting thread, never after stop().
    using Serve = std::function<std::shared_ptr<ThreadLoop>(int fd, const SocketAddress& peer)>;

    AcceptingThreads() = default;
    ~AcceptingThreads() { stop(); }
    AcceptingThreads(const AcceptingThreads&) = delete;
    AcceptingThreads& operator=(const AcceptingThreads&) = delete;

    // Starts taking the connections of a listening socket (a blocking one); false when no
    // thread could be started.
    bool start(int listenFd, Serve serve);
    // When this returns, no connection is taken or handed to `serve` any more, and the socket
    // is the caller's to close. Requests being served go on to their end.
    void stop();

    // How long a waiting thread waits, after a burst, before it looks whether it is one too
    // many.
    static constexpr int kQuietSeconds = 2;

private:
    struct Shared;
    static bool spawn(const std::shared_ptr<Shared>& shared);
    static void* threadMain(void* arg);
    static void acceptLoop(const std::shared_ptr<Shared>& shared);

    std::shared_ptr<Shared> m_shared;
};

}  // namespace orq::engine
