#pragma once
// The listening half of the test's own servers and peers on loopback: a socket on a free
// 127.0.0.1 (or ::1) port, an accepting thread, one worker thread per connection running `serve`,
// and a stop signal that every wait of a worker also watches. The destructor stops and joins
// everything, so declare the listener after whatever `serve` uses.

#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orq::test {

// A socket bound to a free port of 127.0.0.1, not yet listening; its port goes to `port`.
// Without reuseAddress no other socket can take the port while this one holds it.
inline int bindLoopback(uint16_t& port, bool reuseAddress = true) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    if (reuseAddress) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    socklen_t len = sizeof sa;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    port = ntohs(sa.sin_port);
    return fd;
}

// The same on ::1 (IPv6 only); -1 when the system has no IPv6 loopback.
inline int bindLoopback6(uint16_t& port) {
    const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
    sockaddr_in6 sa{};
    sa.sin6_family = AF_INET6;
    sa.sin6_addr = in6addr_loopback;
    socklen_t len = sizeof sa;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(sa.sin6_port);
    return fd;
}

class LoopbackListener {
public:
    // serve(fd) runs on a thread of its own for each connection; the fd is closed after it.
    // family AF_INET6 listens on ::1 (port() is 0 when that cannot be had).
    explicit LoopbackListener(std::function<void(int fd)> serve, int backlog = 128,
                              int family = AF_INET)
        : m_serve(std::move(serve)) {
        m_listen = family == AF_INET6 ? bindLoopback6(m_port) : bindLoopback(m_port);
        ::listen(m_listen, backlog);
        m_stop = ::eventfd(0, EFD_CLOEXEC);
        m_thread = std::thread([this] { acceptLoop(); });
    }
    ~LoopbackListener() {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t r = ::write(m_stop, &one, sizeof one);
        m_thread.join();
        std::vector<std::thread> workers;
        {
            std::lock_guard lock(m_mutex);
            workers.swap(m_workers);
        }
        for (auto& w : workers) w.join();
        ::close(m_listen);
        ::close(m_stop);
    }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    uint16_t port() const { return m_port; }
    int connections() const { return m_connections.load(); }

    // Waits until fd is readable; false on the stop signal or after timeoutMs (-1: none).
    bool waitReadable(int fd, int timeoutMs) const {
        pollfd p[2] = {{fd, POLLIN, 0}, {m_stop, POLLIN, 0}};
        return ::poll(p, 2, timeoutMs) > 0 && !p[1].revents;
    }
    // Reads a request head into head: up to its blank line or 64 KiB. False when the stop
    // signal, the peer's close or timeoutMs of silence came first.
    bool readHead(int fd, std::string& head, int timeoutMs = 10000) const {
        char buf[4096];
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
            if (!waitReadable(fd, timeoutMs)) return false;
            const ssize_t r = ::recv(fd, buf, sizeof buf, 0);
            if (r <= 0) return false;
            head.append(buf, static_cast<size_t>(r));
        }
        return true;
    }
    bool stopping() const {
        pollfd s{m_stop, POLLIN, 0};
        return ::poll(&s, 1, 0) > 0;
    }

    // Passes bytes both ways until either side closes, the stop signal, or timeoutMs of
    // silence.
    void relay(int a, int b, int timeoutMs) const {
        char buf[65536];
        for (;;) {
            pollfd p[3] = {{a, POLLIN, 0}, {b, POLLIN, 0}, {m_stop, POLLIN, 0}};
            if (::poll(p, 3, timeoutMs) <= 0 || p[2].revents) return;
            for (int i = 0; i < 2; ++i) {
                if (!p[i].revents) continue;
                const ssize_t r = ::recv(p[i].fd, buf, sizeof buf, 0);
                if (r <= 0) return;
                for (ssize_t sent = 0; sent < r;) {
                    const ssize_t w = ::send(p[1 - i].fd, buf + sent, static_cast<size_t>(r - sent),
                                             MSG_NOSIGNAL);
                    if (w <= 0) return;
                    sent += w;
                }
            }
        }
    }

private:
    void acceptLoop() {
        for (;;) {
            pollfd p[2] = {{m_listen, POLLIN, 0}, {m_stop, POLLIN, 0}};
            if (::poll(p, 2, -1) < 0) continue;  // interrupted
            if (p[1].revents) return;
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            ++m_connections;
            std::lock_guard lock(m_mutex);
            m_workers.emplace_back([this, fd] {
                m_serve(fd);
                ::close(fd);
            });
        }
    }

    std::function<void(int)> m_serve;
    int m_listen = -1;
    int m_stop = -1;
    uint16_t m_port = 0;
    std::atomic<int> m_connections{0};
    std::mutex m_mutex;
    std::vector<std::thread> m_workers;
    std::thread m_thread;
};

}  // namespace orq::test
