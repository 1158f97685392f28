#pragma once
// A small HTTP server on 127.0.0.1 for the web update tests: serves fixed bodies by path,
// records every request, and can hold a connection open without answering.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/LoopbackListener.h"

namespace orq::test {

class LoopbackHttpServer {
public:
    LoopbackHttpServer() {
        m_fd = bindLoopback(m_port);
        ::listen(m_fd, 16);
        m_thread = std::thread([this] { serve(); });
    }
    ~LoopbackHttpServer() {
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }

    uint16_t port() const { return m_port; }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    // The whole response for a path (status line, headers and body).
    void page(const std::string& path, const std::string& body) {
        std::lock_guard lock(m_mutex);
        m_pages[path] = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n" + body;
    }
    // Accepts the request and never answers (until the client gives up).
    void hang(const std::string& path) {
        std::lock_guard lock(m_mutex);
        m_hang[path] = true;
    }
    // Answers with the start of a page and then holds the connection open without sending
    // more: a download that is still going on.
    void trickle(const std::string& path, const std::string& start) {
        std::lock_guard lock(m_mutex);
        m_trickle[path] = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n" + start;
    }
    std::vector<std::string> requests() const {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    void serve() {
        std::vector<int> held;
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            int c = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            std::string request;
            char buf[4096];
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (request.find("\r\n\r\n") == std::string::npos &&
                   std::chrono::steady_clock::now() < deadline) {
                pollfd q{c, POLLIN, 0};
                if (::poll(&q, 1, 50) <= 0) continue;
                ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                request.append(buf, size_t(n));
            }
            std::string path;
            size_t sp = request.find(' ');
            size_t sp2 = request.find(' ', sp + 1);
            if (sp != std::string::npos && sp2 != std::string::npos) {
                std::string target = request.substr(sp + 1, sp2 - sp - 1);
                size_t scheme = target.find("://");
                size_t slash = target.find('/', scheme == std::string::npos ? 0 : scheme + 3);
                path = slash == std::string::npos ? "/" : target.substr(slash);
            }
            std::string response;
            bool hangIt = false;
            {
                std::lock_guard lock(m_mutex);
                m_requests.push_back(request);
                hangIt = m_hang.count(path) != 0;
                if (auto t = m_trickle.find(path); t != m_trickle.end()) {
                    hangIt = true;
                    response = t->second;
                }
                auto it = m_pages.find(path);
                if (!hangIt)
                    response = it != m_pages.end()
                                   ? it->second
                                   : "HTTP/1.1 404 Not Found\r\n\r\n<html>not found</html>";
            }
            if (hangIt) {
                if (!response.empty())
                    (void)::send(c, response.data(), response.size(), MSG_NOSIGNAL);
                held.push_back(c);
                continue;
            }
            size_t sent = 0;
            while (sent < response.size()) {
                ssize_t n = ::send(c, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += size_t(n);
            }
            ::close(c);
        }
        for (int c : held) ::close(c);
    }

    int m_fd = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::map<std::string, std::string> m_pages;
    std::map<std::string, bool> m_hang;
    std::map<std::string, std::string> m_trickle;
    std::vector<std::string> m_requests;
    std::thread m_thread;
};

}  // namespace orq::test
