#pragma once
// Hand-made client bytes for the end-to-end tests that speak to the agent themselves (SOCKS5
// requests split, late, refused or malformed), and what the kernel shows of the connections
// the agent and its peers hold.

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "E2eHarness.h"

namespace orq::test {

inline std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s.push_back(static_cast<char>(b));
    return s;
}

inline std::string port16(uint16_t port) {
    return bytes({port >> 8, port & 0xFF});
}

// SOCKS5 request for 127.0.0.1:port with the given command.
inline std::string socks5Request(uint16_t port, int command = 1) {
    return bytes({5, command, 0, 1, 127, 0, 0, 1}) + port16(port);
}

// Reads exactly n bytes (or what came before the close or the time-out).
inline std::string readExactly(int fd, size_t n,
                               std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::string out;
    const auto deadline = SteadyClock::now() + timeout;
    char buf[4096];
    while (out.size() < n) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        const ssize_t r = ::recv(fd, buf, std::min(sizeof buf, n - out.size()), 0);
        if (r <= 0) break;
        out.append(buf, static_cast<size_t>(r));
    }
    return out;
}

// True when some IPv4 connection to the TCP port stands established, seen from the side that
// connected (the agent to a chain's first proxy, a proxy to the next).
inline bool connectedTo(uint16_t port) {
    return tcpSocketOnPort(port, "01", true);
}

}  // namespace orq::test
