#include "engine/net/ConnectRace.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "engine/net/TunnelSocket.h"

namespace orq::engine {

namespace {

// Starts a connection: its descriptor while it is under way or connected (`connected` set
// when it already is), -1 with `error` set when it failed at once.
int startAttempt(const SocketAddress& address, bool& connected, int& error) {
    connected = false;
    const int fd = ::socket(address.family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    setNoDelay(fd);
    if (::connect(fd, address.get(), address.length()) == 0) {
        connected = true;
        return fd;
    }
    if (errno == EINPROGRESS) return fd;
    error = errno;
    ::close(fd);
    return -1;
}

}  // namespace

ConnectOutcome connectFirstAnswering(const std::vector<SocketAddress>& addresses,
                                     int64_t deadlineMs, const std::atomic<int>& cancel,
                                     int attemptDelayMs) {
    ConnectOutcome out;
    out.error = addresses.empty() ? EHOSTUNREACH : 0;
    std::vector<pollfd> pending;
    size_t next = 0;
    int64_t nextStartMs = TunnelSocket::nowMs();
    auto dropAll = [&] {
        for (const pollfd& p : pending) ::close(p.fd);
        pending.clear();
    };
    for (;;) {
        if (cancel.load(std::memory_order_relaxed)) break;
        const int64_t now = TunnelSocket::nowMs();
        // The next attempt starts when its delay is over or nothing is under way any more.
        while (next < addresses.size() && (pending.empty() || now >= nextStartMs)) {
            bool connected = false;
            const int fd = startAttempt(addresses[next++], connected, out.error);
            if (fd < 0) continue;
            if (connected) {
                dropAll();
                out.fd = fd;
                return out;
            }
            pending.push_back({fd, POLLOUT, 0});
            nextStartMs = now + attemptDelayMs;
            break;
        }
        if (pending.empty()) return out;  // every address failed
        if (now >= deadlineMs) {
            out.timedOut = true;
            out.error = ETIMEDOUT;
            break;
        }
        int64_t wait = std::min<int64_t>(deadlineMs - now, TunnelSocket::kPollSliceMs);
        if (next < addresses.size()) wait = std::min(wait, std::max<int64_t>(nextStartMs - now, 0));
        const int n = ::poll(pending.data(), pending.size(), static_cast<int>(wait));
        if (n < 0 && errno != EINTR) {
            out.error = errno;
            break;
        }
        for (size_t i = 0; n > 0 && i < pending.size();) {
            const pollfd p = pending[i];
            if (!p.revents) {
                ++i;
                continue;
            }
            // Writable without an error or hang-up: the connection stands; only a failure
            // needs its reason asked for.
            int err = 0;
            socklen_t len = sizeof err;
            if ((p.revents & (POLLERR | POLLHUP)) &&
                (::getsockopt(p.fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0)) {
                out.error = err ? err : EIO;
                // The next address need not wait for the attempt delay any more.
                nextStartMs = TunnelSocket::nowMs();
                ::close(p.fd);
                pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
            dropAll();
            out.fd = p.fd;
            out.error = 0;
            return out;
        }
    }
    dropAll();
    return out;
}

}  // namespace orq::engine
