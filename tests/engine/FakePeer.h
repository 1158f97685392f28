#pragma once
// A scripted peer on loopback for handshake tests: accepts one connection and runs its steps
// (read a number of bytes, write bytes, close) on its own thread, recording what it read.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "support/LoopbackListener.h"

namespace orq::test {

struct PeerStep {
    enum Kind { Read, Write, Close } kind;
    std::string bytes;  // Write: what to send
    size_t count = 0;   // Read: how many bytes to wait for
};

inline PeerStep readBytes(size_t n) {
    return {PeerStep::Read, {}, n};
}
inline PeerStep writeBytes(std::string b) {
    return {PeerStep::Write, std::move(b), 0};
}
inline PeerStep closePeer() {
    return {PeerStep::Close, {}, 0};
}

class FakePeer {
public:
    explicit FakePeer(std::vector<PeerStep> steps) : m_steps(std::move(steps)) {
        m_listen = bindLoopback(m_port);
        ::listen(m_listen, 4);
        m_thread = std::thread([this] { run(); });
    }
    ~FakePeer() {
        ::shutdown(m_listen, SHUT_RDWR);
        if (m_thread.joinable()) m_thread.join();
        ::close(m_listen);
    }
    uint16_t port() const { return m_port; }
    // Everything read, valid once the peer is done (join through finish()).
    const std::string& received() {
        finish();
        return m_received;
    }
    void finish() {
        if (m_thread.joinable()) m_thread.join();
    }

private:
    void run() {
        const int fd = ::accept(m_listen, nullptr, nullptr);
        if (fd < 0) return;
        bool open = true;
        for (const auto& s : m_steps) {
            if (s.kind == PeerStep::Read) {
                char buf[4096];
                size_t got = 0;
                while (got < s.count) {
                    const ssize_t r = ::recv(fd, buf, std::min(sizeof buf, s.count - got), 0);
                    if (r <= 0) break;
                    m_received.append(buf, static_cast<size_t>(r));
                    got += static_cast<size_t>(r);
                }
            } else if (s.kind == PeerStep::Write) {
                ::send(fd, s.bytes.data(), s.bytes.size(), MSG_NOSIGNAL);
                // Separate writes reach the other side as separate pieces.
                std::this_thread::yield();
            } else {
                ::close(fd);
                open = false;
                break;
            }
        }
        if (open) {
            // Drain until the other side closes, so nothing is reset under it.
            char buf[4096];
            ssize_t r;
            while ((r = ::recv(fd, buf, sizeof buf, 0)) > 0) m_received.append(buf, size_t(r));
            ::close(fd);
        }
    }

    std::vector<PeerStep> m_steps;
    int m_listen = -1;
    uint16_t m_port = 0;
    std::thread m_thread;
    std::string m_received;
};

inline std::string bytesOf(std::initializer_list<int> b) {
    std::string s;
    for (int c : b) s.push_back(static_cast<char>(c));
    return s;
}

}  // namespace orq::test
