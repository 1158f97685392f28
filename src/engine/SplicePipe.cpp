#include "engine/SplicePipe.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "engine/TunnelSocket.h"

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

int SplicePipe::relay(CTunnelSocket& from, CTunnelSocket& to) {
    if (!open()) return kNoPipe;
    if (!from.isOpen() || !to.isOpen()) return -1;
    ssize_t in;
    do {
        in = ::splice(from.fd(), nullptr, m_write, nullptr, m_capacity,
                      SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
    } while (in < 0 && errno == EINTR);
    if (in == 0) return 0;
    if (in < 0) return (errno == EAGAIN || errno == EWOULDBLOCK) ? kWouldBlock : -1;
    size_t left = static_cast<size_t>(in);
    while (left > 0) {
        const ssize_t out =
            ::splice(m_read, nullptr, to.fd(), nullptr, left, SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
        if (out > 0) {
            left -= static_cast<size_t>(out);
            continue;
        }
        if (out < 0 && errno == EINTR) continue;
        if (out < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!to.waitWritable()) return -1;
            continue;
        }
        return -1;
    }
    return static_cast<int>(in);
}

}  // namespace orq::engine
