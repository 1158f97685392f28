#include "engine/net/TunnelRelay.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>
#include <cerrno>
#include <exception>

namespace orq::engine {

namespace {
// A read that fills the copy buffer means a bulk stream: from then on the kernel moves it.
constexpr size_t kCopyBytes = 64 * 1024;
constexpr int kPipeBytes = 512 * 1024;
constexpr ssize_t kNothing = -2;

std::atomic<size_t> g_active{0};

// The buffer every relay of a loop copies through: a way that cannot give a piece on at once
// keeps what is left in storage of its own before it waits.
char* copyBuffer() {
    thread_local std::unique_ptr<char[]> buffer(new char[kCopyBytes]);
    return buffer.get();
}

bool wouldBlock() {
    return errno == EAGAIN || errno == EWOULDBLOCK;
}

// The pipe of a bulk way, made when the way first proves bulky.
struct Pipe {
    int read = -1;
    int write = -1;
    size_t capacity = 0;

    Pipe() = default;
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    ~Pipe() {
        if (read >= 0) ::close(read);
        if (write >= 0) ::close(write);
    }
    bool isOpen() const { return read >= 0; }
    // When no pipe can be had, the way goes on copying.
    void open() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
        read = fds[0];
        write = fds[1];
        // A larger pipe moves more per call; the default (64 KiB) is kept when refused.
        const int size = ::fcntl(write, F_SETPIPE_SZ, kPipeBytes);
        capacity = size > 0 ? static_cast<size_t>(size) : 65536;
    }
};

// Waits on the socket; false when the relay was stopped (the socket closed).
asio::awaitable<bool> waitFor(asio::posix::stream_descriptor& socket,
                              asio::posix::descriptor_base::wait_type what) {
    asio::error_code ec;
    co_await socket.async_wait(what, asio::redirect_error(asio::use_awaitable, ec));
    co_return !ec && socket.is_open();
}

constexpr auto kRead = asio::posix::descriptor_base::wait_read;
constexpr auto kWrite = asio::posix::descriptor_base::wait_write;
}  // namespace

size_t TunnelRelay::activeCount() {
    return g_active.load();
}

TunnelRelay::TunnelRelay(asio::io_context& loop, int clientFd, int upstreamFd,
                         std::shared_ptr<Owner> owner, std::unique_ptr<Pieces> pieces)
    : m_client{asio::posix::stream_descriptor(loop, clientFd)},
      m_upstream{asio::posix::stream_descriptor(loop, upstreamFd)},
      m_owner(std::move(owner)),
      m_pieces(std::move(pieces)) {
    ++g_active;
}

std::shared_ptr<TunnelRelay> TunnelRelay::start(asio::io_context& loop, int clientFd,
                                                int upstreamFd, std::shared_ptr<Owner> owner,
                                                std::unique_ptr<Pieces> pieces) {
    auto relay = std::make_shared<TunnelRelay>(loop, clientFd, upstreamFd, std::move(owner),
                                               std::move(pieces));
    // Each way keeps the relay alive until it has ended.
    const auto ended = [relay](const std::exception_ptr&) { relay->wayEnded(); };
    if (relay->m_pieces) {
        asio::co_spawn(loop, relay->relayRequestBody(), ended);
        asio::co_spawn(loop, relay->relayResponse(), ended);
    } else {
        asio::co_spawn(loop, relay->relayWay(relay->m_client, relay->m_upstream, true), ended);
        asio::co_spawn(loop, relay->relayWay(relay->m_upstream, relay->m_client, false), ended);
    }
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

void TunnelRelay::wayEnded() {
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

ssize_t TunnelRelay::receiveCopy(Side& from, char* buffer) {
    const ssize_t n = ::recv(from.socket.native_handle(), buffer, kCopyBytes, 0);
    if (n >= 0) return n;
    if (errno == EINTR || wouldBlock()) return kNothing;
    closeBoth();
    return -1;
}

asio::awaitable<bool> TunnelRelay::sendAll(Side& to, const char* bytes, size_t n) {
    std::string rest;  // what waits for room, once the first try could not send it all
    while (n > 0) {
        if (m_closed) co_return false;
        const ssize_t sent = ::send(to.socket.native_handle(), bytes, n, MSG_NOSIGNAL);
        if (sent > 0) {
            bytes += sent;
            n -= static_cast<size_t>(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && !wouldBlock()) co_return false;
        if (rest.empty()) {
            // The copy buffer is shared by the loop's relays: keep the rest before waiting.
            rest.assign(bytes, n);
            bytes = rest.data();
        }
        if (!co_await waitFor(to.socket, kWrite)) co_return false;
    }
    co_return true;
}

asio::awaitable<void> TunnelRelay::relayWay(Side& from, Side& to, bool towardsUpstream) {
    Pipe pipe;
    // Each read is tried before waiting: the browser's first bytes are often there when the
    // relay starts, and a bulk stream has more waiting after each piece. A wait costs the
    // loop a system call of its own.
    bool readNow = true;
    for (;;) {
        if (!readNow && (!co_await waitFor(from.socket, kRead) || m_closed)) co_return;
        readNow = false;
        if (!pipe.isOpen()) {
            char* const buffer = copyBuffer();
            const ssize_t n = receiveCopy(from, buffer);
            if (n == kNothing) continue;
            if (n < 0) co_return;
            if (n == 0) break;
            count(towardsUpstream, static_cast<size_t>(n));
            if (!co_await sendAll(to, buffer, static_cast<size_t>(n))) {
                closeBoth();
                co_return;
            }
            // Small exchanges never pay for a pipe.
            if (static_cast<size_t>(n) == kCopyBytes) pipe.open();
            readNow = true;
            continue;
        }
        const ssize_t n = ::splice(from.socket.native_handle(), nullptr, pipe.write, nullptr,
                                   pipe.capacity, SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
        if (n < 0 && (errno == EINTR || wouldBlock())) continue;
        if (n < 0) {
            closeBoth();
            co_return;
        }
        if (n == 0) break;
        count(towardsUpstream, static_cast<size_t>(n));
        // Everything read goes on before more is read: the pipe never overflows, and a slow
        // reader holds its sender back.
        size_t pending = static_cast<size_t>(n);
        while (pending > 0) {
            const ssize_t out = ::splice(pipe.read, nullptr, to.socket.native_handle(), nullptr,
                                         pending, SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
            if (out > 0) {
                pending -= static_cast<size_t>(out);
                continue;
            }
            if (out < 0 && errno == EINTR) continue;
            if (out < 0 && wouldBlock() && co_await waitFor(to.socket, kWrite)) continue;
            closeBoth();
            co_return;
        }
        readNow = true;
    }
    endOfInput(from, to);
}

asio::awaitable<void> TunnelRelay::relayRequestBody() {
    // After a piece the next read is tried before waiting, as in relayWay.
    bool readNow = false;
    for (;;) {
        if (!readNow && (!co_await waitFor(m_client.socket, kRead) || m_closed)) co_return;
        readNow = false;
        char* const buffer = copyBuffer();
        const ssize_t n = receiveCopy(m_client, buffer);
        if (n == kNothing) continue;
        if (n < 0) co_return;
        if (n == 0) break;
        // What follows the request's body is a further request: dropped.
        const size_t admitted =
            m_pieces->admitFromClient(std::string_view(buffer, static_cast<size_t>(n)));
        readNow = true;
        if (admitted == 0) continue;
        if (!co_await sendAll(m_upstream, buffer, admitted)) {
            closeBoth();
            co_return;
        }
        count(true, admitted);
    }
    endOfInput(m_client, m_upstream);
}

asio::awaitable<void> TunnelRelay::relayResponse() {
    std::string piece;
    bool readNow = false;
    for (;;) {
        if (!readNow && (!co_await waitFor(m_upstream.socket, kRead) || m_closed)) co_return;
        readNow = false;
        char* const buffer = copyBuffer();
        const ssize_t n = ::recv(m_upstream.socket.native_handle(), buffer, kCopyBytes, 0);
        if (n < 0 && (errno == EINTR || wouldBlock())) continue;
        if (n <= 0) break;
        count(false, static_cast<size_t>(n));
        readNow = true;
        piece.assign(buffer, static_cast<size_t>(n));
        if (!m_pieces->takeFromUpstream(piece)) continue;  // held back
        if (!co_await sendAll(m_client, piece.data(), piece.size())) {
            closeBoth();
            co_return;
        }
    }
    // The response ends with the upstream side (or its failure): what was held back goes to
    // the browser, and the request is over.
    m_upstream.inputEnded = true;
    const std::string held = m_pieces->flush();
    if (!held.empty()) co_await sendAll(m_client, held.data(), held.size());
    closeBoth();
}

void TunnelRelay::endOfInput(Side& from, Side& to) {
    from.inputEnded = true;
    if (m_closed) return;
    if (to.inputEnded) {
        // Both ways are over.
        closeBoth();
        return;
    }
    // The other way keeps relaying; it ends the relay once it ends or fails too.
    ::shutdown(to.socket.native_handle(), SHUT_WR);
}

}  // namespace orq::engine
