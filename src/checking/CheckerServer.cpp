#include "CheckerServer.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <system_error>
#include <thread>

namespace orq::checking {

uint64_t ConnectionSlots::admit(int fd) {
    std::lock_guard lock(m_mutex);
    // A connection shut down here still counts until its thread leaves; the slot is taken
    // at once all the same, so a new request never waits for that.
    if (m_count - static_cast<int>(m_waiting.size()) >= m_max) return 0;
    if (m_count >= m_max && !shutDownOldestWaitingLocked()) return 0;
    ++m_count;
    const uint64_t slot = m_next++;
    m_waiting.emplace(slot, fd);
    return slot;
}

void ConnectionSlots::headDone(uint64_t slot) {
    std::lock_guard lock(m_mutex);
    m_waiting.erase(slot);
}

void ConnectionSlots::leave(uint64_t slot) {
    std::lock_guard lock(m_mutex);
    m_waiting.erase(slot);
    --m_count;
}

bool ConnectionSlots::shutDownOldestWaiting() {
    std::lock_guard lock(m_mutex);
    return shutDownOldestWaitingLocked();
}

bool ConnectionSlots::shutDownOldestWaitingLocked() {
    if (m_waiting.empty()) return false;
    // Under the lock the socket is still open: its thread leaves (and closes it) only after
    // taking the same lock, so the descriptor cannot be another connection's by now.
    const auto oldest = m_waiting.begin();
    ::shutdown(oldest->second, SHUT_RDWR);
    m_waiting.erase(oldest);
    return true;
}

int ConnectionSlots::count() const {
    std::lock_guard lock(m_mutex);
    return m_count;
}

bool readRequestHead(int fd, const CheckerServerLimits& limits, std::string& head) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + limits.headTime;
    head.clear();
    char buf[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
        if (head.size() >= limits.maxHead) return false;
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 60000)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        const ssize_t r = ::recv(fd, buf, sizeof buf, 0);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        head.append(buf, static_cast<size_t>(r));
    }
    return true;
}

namespace {

void sendAll(int fd, const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t r = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return;
        sent += static_cast<size_t>(r);
    }
}

bool wantsResources(int error) {
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

}  // namespace

void runCheckerServer(int listenFd, const CheckerServerLimits& limits,
                      const CheckerAnswer& answer) {
    // Shared with the detached connection threads.
    auto slots = std::make_shared<ConnectionSlots>(limits.maxConnections);
    auto backoff = limits.firstBackoff;
    const int one = 1;
    for (;;) {
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        const int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
        if (fd < 0) {
            if (!wantsResources(errno)) continue;  // the client gave up, or a signal
            // Out of descriptors: the client that waited longest for its head makes room,
            // and the next try waits, longer while nothing frees up.
            const bool freed = slots->shutDownOldestWaiting();
            std::this_thread::sleep_for(freed ? limits.firstBackoff : backoff);
            if (!freed) backoff = std::min(backoff * 2, limits.longestBackoff);
            continue;
        }
        backoff = limits.firstBackoff;
        const uint64_t slot = slots->admit(fd);
        if (slot == 0) {
            ::close(fd);
            continue;
        }
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        const uint32_t address = ntohl(peer.sin_addr.s_addr);
        try {
            std::thread([fd, slot, address, slots, &limits, &answer] {
                std::string head;
                const bool whole = readRequestHead(fd, limits, head);
                slots->headDone(slot);
                sendAll(fd, whole ? answer(head, address)
                                  : "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n"
                                    "Connection: close\r\n\r\n");
                ::shutdown(fd, SHUT_WR);
                slots->leave(slot);
                ::close(fd);
            }).detach();
        } catch (const std::system_error&) {
            // No thread to be had: this connection goes, and the next accept waits a little.
            slots->leave(slot);
            ::close(fd);
            std::this_thread::sleep_for(limits.firstBackoff);
        }
    }
}

}  // namespace orq::checking
