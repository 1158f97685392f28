#pragma once
// Helpers for end-to-end tests on loopback: free ports, temporary directories, child processes
// (the agent, peer proxies, curl) that are always cleaned up, and a small origin web server.
// Header-only so any test folder can include it.

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "RequestTarget.h"
#include "support/LoopbackListener.h"
#include "support/Polling.h"

namespace orq::test {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

// Each write goes out at once as a segment of its own.
inline void setNoDelay(int fd) {
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// True once the program at the other end of a loopback connection has read every byte sent
// on fd: nothing waits in fd's send queue, nor in the receive queue of the peer's socket
// (/proc/net/tcp and tcp6 show each socket's queues). A test that waits for this between
// two writes knows the peer read the first write on its own.
inline bool readByPeer(int fd, std::chrono::milliseconds timeout = 10s) {
    sockaddr_storage mine{}, theirs{};
    socklen_t mineLength = sizeof mine, theirsLength = sizeof theirs;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&mine), &mineLength) != 0 ||
        ::getpeername(fd, reinterpret_cast<sockaddr*>(&theirs), &theirsLength) != 0)
        return false;
    auto portOf = [](const sockaddr_storage& a) {
        return ntohs(a.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6&>(a).sin6_port
                                             : reinterpret_cast<const sockaddr_in&>(a).sin_port);
    };
    char local[8], remote[8];
    std::snprintf(local, sizeof local, ":%04X", portOf(theirs));
    std::snprintf(remote, sizeof remote, ":%04X", portOf(mine));
    auto peerQueueEmpty = [&] {
        for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
            std::ifstream in(table);
            std::string line;
            std::getline(in, line);  // the column names
            while (std::getline(in, line)) {
                std::istringstream fields(line);
                std::string slot, localAddress, remoteAddress, state, queues;
                fields >> slot >> localAddress >> remoteAddress >> state >> queues;
                const auto endsWith = [](const std::string& s, const char* tail) {
                    const size_t n = std::strlen(tail);
                    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
                };
                if (!endsWith(localAddress, local) || !endsWith(remoteAddress, remote)) continue;
                const size_t colon = queues.find(':');
                return colon != std::string::npos &&
                       std::strtoul(queues.c_str() + colon + 1, nullptr, 16) == 0;
            }
        }
        return false;
    };
    return pollUntil(
        [&] {
            int unsent = 0;
            return ::ioctl(fd, SIOCOUTQ, &unsent) == 0 && unsent == 0 && peerQueueEmpty();
        },
        timeout);
}

// A loopback port nobody listens on right now.
// A port nothing listens on, for a server that binds it later. It is taken from below the
// kernel's ephemeral range: a port from that range can be handed to any outgoing connection
// of a test running alongside before the server binds it, and the server then cannot start.
inline uint16_t freeLoopbackPort() {
    int ephemeralLow = 32768;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> ephemeralLow;
    const int low = std::max(1024, ephemeralLow - 12000);
    const int span = ephemeralLow - low;
    static std::atomic<uint32_t> state{
        static_cast<uint32_t>(::getpid()) * 2654435761u ^
        static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count())};
    for (int attempt = 0; span > 0 && attempt < 64; ++attempt) {
        const uint32_t x = state.fetch_add(0x9E3779B9u) * 2246822519u;
        auto port = static_cast<uint16_t>(low + static_cast<int>((x >> 8) % span));
        // Free now, for the INADDR_ANY bind the agent does.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
        ::close(fd);
        if (free) return port;
    }
    uint16_t port = 0;
    ::close(bindLoopback(port));
    return port;
}

// Connects to 127.0.0.1:port; -1 on failure.
inline int connectLoopback(uint16_t port, const char* address = "127.0.0.1") {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &sa.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// True when /proc/net/tcp or tcp6 lists a socket in that state ("0A": listening, "01":
// established) whose local (or, with `remote`, far) end is on the TCP port. The agent's
// dual-stack listener and the connections it accepts are IPv6 sockets.
inline bool tcpSocketOnPort(uint16_t port, const char* state, bool remote = false) {
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);  // header
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, far, st;
            fields >> slot >> local >> far >> st;
            const std::string& end = remote ? far : local;
            const size_t colon = end.rfind(':');
            if (colon == std::string::npos || st != state) continue;
            if (std::stoul(end.substr(colon + 1), nullptr, 16) == port) return true;
        }
    }
    return false;
}

// True when some socket listens on the TCP port (IPv4 or IPv6), seen without connecting.
inline bool portListening(uint16_t port) {
    return tcpSocketOnPort(port, "0A");
}

inline bool portAccepts(uint16_t port) {
    const int fd = connectLoopback(port);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// Reads until the peer closes or the time-out; what was read.
inline std::string readAll(int fd, std::chrono::milliseconds timeout = 10s) {
    std::string out;
    const auto deadline = SteadyClock::now() + timeout;
    char buf[65536];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
        if (left.count() <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        const ssize_t r = ::recv(fd, buf, sizeof buf, 0);
        if (r <= 0) break;
        out.append(buf, static_cast<size_t>(r));
    }
    return out;
}

// True when the peer closed the connection before the time-out.
inline bool closedByPeer(int fd, std::chrono::milliseconds timeout = 10s) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return false;
    char c;
    return ::recv(fd, &c, 1, MSG_PEEK) <= 0;
}

inline void sendAll(int fd, const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t r = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (r <= 0) return;
        sent += static_cast<size_t>(r);
    }
}

// A loopback port that refuses every connection for as long as the object lives: bound
// (without SO_REUSEADDR) but never listening, so no other program on the machine can start
// listening on it meanwhile, as could happen to a port that was merely free.
class DeadPort {
public:
    DeadPort() { m_fd = bindLoopback(m_port, false); }
    ~DeadPort() { ::close(m_fd); }
    DeadPort(const DeadPort&) = delete;
    DeadPort& operator=(const DeadPort&) = delete;
    uint16_t port() const { return m_port; }

private:
    int m_fd = -1;
    uint16_t m_port = 0;
};

class TempDir {
public:
    TempDir() {
        char name[] = "/tmp/orq-test-XXXXXX";
        m_path = ::mkdtemp(name) ? name : "";
    }
    ~TempDir() {
        std::error_code ec;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A child process with its output in a file; terminated (SIGTERM, then SIGKILL) and reaped
// when the object goes.
class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const std::vector<std::string>& argv,
                 const std::map<std::string, std::string>& env, const std::string& outputFile) {
        start(argv, env, outputFile);
    }
    ~ChildProcess() { terminate(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
               const std::string& outputFile) {
        m_pid = ::fork();
        if (m_pid == 0) {
            const int out = ::open(outputFile.empty() ? "/dev/null" : outputFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int in = ::open("/dev/null", O_RDONLY);
            ::dup2(in, 0);
            ::dup2(out, 1);
            ::dup2(out, 2);
            for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
            std::vector<char*> args;
            for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            ::execvp(args[0], args.data());
            ::_exit(127);
        }
        return m_pid > 0;
    }
    pid_t pid() const { return m_pid; }
    bool running() {
        if (m_pid <= 0) return false;
        int status;
        const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
        if (r == m_pid) {
            m_status = status;
            m_pid = -1;
            return false;
        }
        return true;
    }
    // Sends the signal and waits for the exit; the exit code, or -1 when it had to be killed.
    int stop(int signal = SIGTERM, std::chrono::milliseconds timeout = 30s) {
        if (m_pid > 0) ::kill(m_pid, signal);
        return waitExit(timeout);
    }
    int waitExit(std::chrono::milliseconds timeout = 30s) {
        if (m_pid > 0 && !pollUntil([this] { return !running(); }, timeout)) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &m_status, 0);
            m_pid = -1;
            return -1;
        }
        if (WIFEXITED(m_status)) return WEXITSTATUS(m_status);
        return -1;
    }
    void terminate() {
        if (m_pid > 0) stop(SIGTERM, 10s);
    }

private:
    pid_t m_pid = -1;
    int m_status = 0;
};

// Runs a command to its end (bounded) and gives its standard output.
inline int runCommand(const std::vector<std::string>& argv, std::string& output,
                      std::chrono::milliseconds timeout = 30s) {
    TempDir dir;
    const std::string out = dir.file("out");
    ChildProcess p(argv, {}, out);
    const int code = p.waitExit(timeout);
    output = readFile(out);
    return code;
}

// A small HTTP/1.1 origin server on loopback. "/bytes/N" answers N bytes; other paths are
// looked up in the page table (404 when missing). Every answer closes the connection.
class OriginServer {
public:
    OriginServer() = default;
    // AF_INET6: on ::1 alone (port() is 0 without IPv6).
    explicit OriginServer(int family) : m_listener([this](int fd) { serve(fd); }, 128, family) {}
    uint16_t port() const { return m_listener.port(); }
    void setPage(const std::string& path, const std::string& body,
                 const std::string& contentType = "text/plain") {
        std::lock_guard lock(m_mutex);
        m_pages[path] = {body, contentType};
    }
    // The request head of the last request received.
    std::string lastRequest() {
        std::lock_guard lock(m_mutex);
        return m_lastRequest;
    }
    // The heads of every request received, oldest first.
    std::vector<std::string> requests() {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }
    static std::string patternBytes(size_t n) {
        std::string s(n, '\0');
        for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
        return s;
    }

private:
    void serve(int fd) {
        std::string head;
        // Whatever came is answered, a head cut short too.
        m_listener.readHead(fd, head);
        const std::string path = requestTarget(head);
        std::string body;
        std::string type = "application/octet-stream";
        bool found = false;
        {
            std::lock_guard lock(m_mutex);
            m_lastRequest = head;
            m_requests.push_back(head);
            auto it = m_pages.find(path);
            if (it != m_pages.end()) {
                body = it->second.first;
                type = it->second.second;
                found = true;
            }
        }
        if (!found && path.rfind("/bytes/", 0) == 0) {
            body = patternBytes(std::strtoull(path.c_str() + 7, nullptr, 10));
            found = true;
        }
        std::string reply = found ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n";
        reply += "Content-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) +
                 "\r\nConnection: keep-alive\r\n\r\n";
        sendAll(fd, reply);
        sendAll(fd, body);
        ::shutdown(fd, SHUT_WR);
        // Let the peer read everything before the close.
        readAll(fd, 2s);
    }

    std::mutex m_mutex;
    std::map<std::string, std::pair<std::string, std::string>> m_pages;
    std::string m_lastRequest;
    std::vector<std::string> m_requests;
    LoopbackListener m_listener{[this](int fd) { serve(fd); }};
};

}  // namespace orq::test
