#pragma once
// Peers that never answer, for time-outs: one whose connections wait in its queue and are never
// taken, one that takes them and never says a word.

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

#include "support/LoopbackListener.h"

namespace orq::test {

// Listens on loopback and never accepts: connects succeed and nothing is ever answered.
class SilentListener {
public:
    SilentListener() {
        m_fd = bindLoopback(m_port);
        ::listen(m_fd, 8);
    }
    ~SilentListener() { ::close(m_fd); }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    uint16_t port() const { return m_port; }

private:
    int m_fd = -1;
    uint16_t m_port = 0;
};

// A proxy that takes connections and never says a word; each connection is held until the
// other side closes it.
class SilentPeer {
public:
    uint16_t port() const { return m_listener.port(); }
    int connections() const { return m_listener.connections(); }

private:
    void serve(int fd) {
        while (!m_listener.stopping()) {
            pollfd p{fd, POLLRDHUP, 0};
            if (::poll(&p, 1, 100) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) return;
        }
    }
    LoopbackListener m_listener{[this](int fd) { serve(fd); }};
};

}  // namespace orq::test
