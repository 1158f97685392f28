#pragma once
// Peers for the chain checker's downloads: a hop that passes bytes on slowly, a SOCKS5 hop
// whose outgoing connections come from an address of its own, and a test site that refuses
// one address and can serve a page without the text the user looks for.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <string>
#include <thread>

#include "CheckPeers.h"

namespace orq::test {

// A TCP relay to an upstream port on loopback that passes the upstream's bytes to the client
// at most `chunk` bytes every `every` (the client's own bytes go at once): a slow proxy when
// put in front of a fast one.
class SlowRelay {
public:
    SlowRelay(uint16_t upstream, size_t chunk, std::chrono::milliseconds every)
        : m_upstream(upstream), m_chunk(chunk), m_every(every) {}
    uint16_t port() const { return m_listener.port(); }

private:
    void serve(int client) {
        const int up = connectLoopback(m_upstream);
        if (up < 0) return;
        std::string buf(m_chunk, '\0');
        for (;;) {
            pollfd p[2] = {{client, POLLIN, 0}, {up, POLLIN, 0}};
            if (::poll(p, 2, 100) < 0 || m_listener.stopping()) break;
            if (p[0].revents) {
                char c[4096];
                const ssize_t n = ::recv(client, c, sizeof c, 0);
                if (n <= 0) break;
                sendAll(up, std::string(c, size_t(n)));
            }
            if (p[1].revents) {
                const ssize_t n = ::recv(up, buf.data(), buf.size(), 0);
                if (n <= 0) break;
                sendAll(client, buf.substr(0, size_t(n)));
                std::this_thread::sleep_for(m_every);
            }
        }
        ::close(up);
    }

    uint16_t m_upstream;
    size_t m_chunk;
    std::chrono::milliseconds m_every;
    LoopbackListener m_listener{[this](int fd) { serve(fd); }};
};

// microsocks whose connections onwards leave from `bindAddress` (127.0.0.2: the site sees a
// proxy address of its own).
class BoundMicrosocks : public PeerProcess {
public:
    explicit BoundMicrosocks(const std::string& bindAddress) {
        launch({"microsocks", "-i", "127.0.0.1", "-p", std::to_string(m_port), "-b", bindAddress});
    }
};

// The user's test site: "/" is a page holding "WELCOME, USER"; "/challenge" a page without
// it. A visitor from 127.0.0.2 gets 403.
class TestSite {
public:
    uint16_t port() const { return m_listener.port(); }
    std::string url(const std::string& path = "/") const {
        return "http://127.0.0.1:" + std::to_string(port()) + path;
    }

private:
    void serve(int fd) {
        std::string head;
        if (!m_listener.readHead(fd, head)) return;
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len);
        char address[INET_ADDRSTRLEN] = "";
        ::inet_ntop(AF_INET, &peer.sin_addr, address, sizeof address);
        std::string status = "200 OK";
        std::string body = "<html>WELCOME, USER</html>";
        if (std::string(address) == "127.0.0.2") {
            status = "403 Forbidden";
            body = "<html>GO AWAY</html>";
        } else if (requestTarget(head) == "/challenge") {
            body = "<html>PROVE YOU ARE HUMAN</html>";
        }
        sendAll(fd, "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
                        "\r\nConnection: close\r\n\r\n" + body);
    }

    LoopbackListener m_listener{[this](int fd) { serve(fd); }};
};

}  // namespace orq::test
