#include "engine/net/TunnelRelay.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <asio/post.hpp>
#include <cerrno>

namespace orq::engine {

namespace {
// A read that fills the copy buffer means a bulk stream: from then on the kernel moves it.
constexpr size_t kCopyBytes = 64 * 1024;
constexpr int kPipeBytes = 512 * 1024;

std::atomic<size_t> g_active{0};

// The buffer every relay of a loop copies through: what a way cannot give on at once it keeps
// in storage of its own before it waits.
char* copyBuffer() {
    thread_local std::unique_ptr<char[]> buffer(new char[kCopyBytes]);
    return buffer.get();
}

bool wouldBlock() {
    return errno == EAGAIN || errno == EWOULDBLOCK;
}

constexpr auto kRead = asio::posix::descriptor_base::wait_read;
constexpr auto kWrite = asio::posix::descriptor_base::wait_write;
}  // namespace

TunnelRelay::Way::~Way() {
    if (pipeRead >= 0) ::close(pipeRead);
    if (pipeWrite >= 0) ::close(pipeWrite);
}

size_t TunnelRelay::activeCount() {
    return g_active.load();
}

TunnelRelay::TunnelRelay(asio::io_context& loop, int clientFd, int upstreamFd,
                         std::shared_ptr<Owner> owner, std::unique_ptr<Pieces> pieces)
    : m_client{asio::posix::stream_descriptor(loop, clientFd)},
      m_upstream{asio::posix::stream_descriptor(loop, upstreamFd)},
      m_toUpstream(m_client, m_upstream, pieces ? WayKind::RequestBody : WayKind::Tunnel, true),
      m_toClient(m_upstream, m_client, pieces ? WayKind::Response : WayKind::Tunnel, false),
      m_owner(std::move(owner)),
      m_pieces(std::move(pieces)) {
    ++g_active;
}

std::shared_ptr<TunnelRelay> TunnelRelay::start(asio::io_context& loop, int clientFd,
                                                int upstreamFd, std::shared_ptr<Owner> owner,
                                                std::unique_ptr<Pieces> pieces) {
    auto relay = std::make_shared<TunnelRelay>(loop, clientFd, upstreamFd, std::move(owner),
                                               std::move(pieces));
    // The browser's first bytes are often there already: each way reads before it waits.
    asio::post(loop, [relay] {
        relay->pump(relay->m_toUpstream);
        relay->pump(relay->m_toClient);
    });
    return relay;
}

void TunnelRelay::stop() {
    asio::post(m_client.socket.get_executor(), [self = shared_from_this()] { self->closeBoth(); });
}

void TunnelRelay::closeBoth() {
    if (m_closed) return;
    m_closed = true;
    asio::error_code ignored;
    m_client.socket.close(ignored);
    m_upstream.socket.close(ignored);
}

void TunnelRelay::wayEnded(Way& way) {
    if (!way.running) return;
    way.running = false;
    if (--m_waysRunning > 0) return;
    closeBoth();
    --g_active;
    std::shared_ptr<Owner> owner = std::move(m_owner);
    if (owner) owner->relayEnded();
}

void TunnelRelay::count(bool towardsUpstream, size_t n) {
    if (!m_owner) return;
    if (towardsUpstream) {
        m_owner->countSent(static_cast<uint32_t>(n));
    } else {
        m_owner->countReceived(static_cast<uint32_t>(n));
    }
}

void TunnelRelay::waitThen(Way& way, Side& side, asio::posix::descriptor_base::wait_type what) {
    // The handler is all a waiting way costs: the relay's pointer and the way's.
    side.socket.async_wait(what, [self = shared_from_this(), &way](const asio::error_code& ec) {
        if (ec || self->m_closed) {
            self->wayEnded(way);
            return;
        }
        self->pump(way);
    });
}

void TunnelRelay::pump(Way& way) {
    // A wait was asked for when giveOn or takeIn return false with the way still running.
    while (way.running && !m_closed && giveOn(way) && takeIn(way)) {
    }
    if (m_closed) wayEnded(way);
}

bool TunnelRelay::giveOn(Way& way) {
    const int to = way.to.socket.native_handle();
    // Everything read goes on before more is read: the pipe never overflows, and a slow
    // reader holds its sender back.
    while (way.inPipe > 0) {
        const ssize_t out = ::splice(way.pipeRead, nullptr, to, nullptr, way.inPipe,
                                     SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
        if (out > 0) {
            way.inPipe -= static_cast<size_t>(out);
        } else if (out < 0 && errno == EINTR) {
        } else if (out < 0 && wouldBlock()) {
            waitThen(way, way.to, kWrite);
            return false;
        } else {
            closeBoth();
            return false;
        }
    }
    while (!way.unsent.empty()) {
        const ssize_t sent = ::send(to, way.unsent.data(), way.unsent.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            way.unsent.erase(0, static_cast<size_t>(sent));
        } else if (sent < 0 && errno == EINTR) {
        } else if (sent < 0 && wouldBlock()) {
            waitThen(way, way.to, kWrite);
            return false;
        } else {
            closeBoth();
            return false;
        }
    }
    // Storage kept for a piece that had to wait goes back once it is given on.
    std::string().swap(way.unsent);
    if (way.endAfterSend) {
        closeBoth();
        return false;
    }
    return true;
}

bool TunnelRelay::sendOrKeep(Way& way, const char* bytes, size_t n) {
    size_t sent = 0;
    while (sent < n) {
        const ssize_t r =
            ::send(way.to.socket.native_handle(), bytes + sent, n - sent, MSG_NOSIGNAL);
        if (r > 0) {
            sent += static_cast<size_t>(r);
        } else if (r < 0 && errno == EINTR) {
        } else if (r < 0 && wouldBlock()) {
            break;
        } else {
            closeBoth();
            return false;
        }
    }
    // The copy buffer is the loop's: what the peer cannot take now is kept by the way.
    if (sent < n) way.unsent.assign(bytes + sent, n - sent);
    return true;
}

bool TunnelRelay::takeIn(Way& way) {
    const int from = way.from.socket.native_handle();
    if (way.pipeRead >= 0) {
        const ssize_t n = ::splice(from, nullptr, way.pipeWrite, nullptr, way.pipeCapacity,
                                   SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
        if (n > 0) {
            count(way.towardsUpstream, static_cast<size_t>(n));
            way.inPipe = static_cast<size_t>(n);
            return true;
        }
        if (n < 0 && errno == EINTR) return true;
        if (n < 0 && wouldBlock()) {
            waitThen(way, way.from, kRead);
            return false;
        }
        if (n < 0) {
            closeBoth();
            return false;
        }
        endOfInput(way);
        return false;
    }
    char* const buffer = copyBuffer();
    const ssize_t n = ::recv(from, buffer, kCopyBytes, 0);
    if (n < 0 && errno == EINTR) return true;
    if (n < 0 && wouldBlock()) {
        waitThen(way, way.from, kRead);
        return false;
    }
    if (n < 0 && way.kind != WayKind::Response) {
        closeBoth();
        return false;
    }
    if (n <= 0) {
        endOfInput(way);
        return false;
    }
    const size_t got = static_cast<size_t>(n);
    switch (way.kind) {
        case WayKind::Tunnel:
            count(way.towardsUpstream, got);
            if (!sendOrKeep(way, buffer, got)) return false;
            // A full buffer means a bulk stream; small exchanges never pay for a pipe.
            if (got == kCopyBytes && way.pipeRead < 0) {
                int fds[2];
                if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
                    way.pipeRead = fds[0];
                    way.pipeWrite = fds[1];
                    // A larger pipe moves more per call; the default is kept when refused.
                    const int size = ::fcntl(way.pipeWrite, F_SETPIPE_SZ, kPipeBytes);
                    way.pipeCapacity = size > 0 ? static_cast<size_t>(size) : 65536;
                }
            }
            break;
        case WayKind::RequestBody: {
            // What follows the request's body is a further request: dropped.
            const size_t admitted = m_pieces->admitFromClient(std::string_view(buffer, got));
            count(true, admitted);
            if (!sendOrKeep(way, buffer, admitted)) return false;
            break;
        }
        case WayKind::Response:
            count(false, got);
            way.unsent.assign(buffer, got);
            // Held back: nothing to give on yet.
            if (!m_pieces->takeFromUpstream(way.unsent)) way.unsent.clear();
            break;
    }
    return true;
}

void TunnelRelay::endOfInput(Way& way) {
    way.from.inputEnded = true;
    if (way.kind == WayKind::Response) {
        // The response ends with the upstream side (or its failure): what was held back goes
        // to the browser, and the request is over.
        way.unsent = m_pieces->flush();
        way.endAfterSend = true;
        if (giveOn(way)) closeBoth();
        if (m_closed) wayEnded(way);
        return;
    }
    if (way.to.inputEnded) {
        // Both ways are over.
        closeBoth();
    } else {
        // The other way keeps relaying; it ends the relay once it ends or fails too.
        ::shutdown(way.to.socket.native_handle(), SHUT_WR);
    }
    wayEnded(way);
}

}  // namespace orq::engine
