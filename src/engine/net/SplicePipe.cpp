#include "engine/net/SplicePipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "engine/net/TunnelSocket.h"

namespace orq::engine {

namespace {
constexpr int kPipeBytes = 512 * 1024;
}

SplicePipe::~SplicePipe() {
    if (m_read >= 0) ::close(m_read);
    if (m_write >= 0) ::close(m_write);
}

bool SplicePipe::open() {
    if (m_read >= 0) return true;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    m_read = fds[0];
    m_write = fds[1];
    // A larger pipe moves more per call; the default (64 KiB) is kept when refused.
    const int size = ::fcntl(m_write, F_SETPIPE_SZ, kPipeBytes);
    m_capacity = size > 0 ? static_cast<size_t>(size) : 65536;
    return true;
}

int SplicePipe::fill(TunnelSocket& from) {
    if (!open()) return kNoPipe;
    if (!from.isOpen()) return -1;
    if (m_pending >= m_capacity) {
        m_blocked = true;
        return kWouldBlock;
    }
    for (;;) {
        const ssize_t in = ::splice(from.fd(), nullptr, m_write, nullptr, m_capacity - m_pending,
                                    SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
        if (in > 0) {
            m_pending += static_cast<size_t>(in);
            return static_cast<int>(in);
        }
        if (in == 0) return 0;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // Either nothing is waiting or the pipe is full; with bytes in the pipe, wait
            // until some are given on before reading again.
            if (m_pending > 0) m_blocked = true;
            return kWouldBlock;
        }
        return -1;
    }
}

int SplicePipe::drain(TunnelSocket& to) {
    if (m_pending == 0) return 0;
    if (!to.isOpen()) return -1;
    size_t given = 0;
    while (m_pending > 0) {
        const ssize_t out = ::splice(m_read, nullptr, to.fd(), nullptr, m_pending,
                                     SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
        if (out > 0) {
            m_pending -= static_cast<size_t>(out);
            given += static_cast<size_t>(out);
            m_blocked = false;
            continue;
        }
        if (out < 0 && errno == EINTR) continue;
        if (out < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        return -1;
    }
    return given > 0 ? static_cast<int>(given) : (m_pending > 0 ? kWouldBlock : 0);
}

}  // namespace orq::engine
