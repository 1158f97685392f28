#include "control/ExitRequest.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace orq::control {

namespace {

// The agent answers once its main loop took the request; a main loop that does not take it
// within this long answers 503 by itself.
constexpr auto kAnswerWait = std::chrono::seconds(40);

class Socket {
public:
    Socket() : m_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
    ~Socket() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

bool sendAll(int fd, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += size_t(n);
    }
    return true;
}

// The answer's head, up to its status line's end; empty when none came in time.
std::string readStatusLine(int fd) {
    const auto deadline = std::chrono::steady_clock::now() + kAnswerWait;
    std::string head;
    while (head.find("\r\n") == std::string::npos && head.size() < 1024) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return {};
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return {};
        char buffer[512];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return {};
        head.append(buffer, size_t(n));
    }
    const size_t end = head.find("\r\n");
    return end == std::string::npos ? std::string() : head.substr(0, end);
}

}  // namespace

ExitAnswer requestExit(const std::string& socketPath, pid_t pid, std::string* detail) {
    Socket socket;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socket.fd() < 0 || socketPath.size() >= sizeof address.sun_path)
        return ExitAnswer::NoAnswer;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return ExitAnswer::NoAnswer;
    // The kernel's word on who listens: the request goes to that process of this user only.
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(socket.fd(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.pid != pid ||
        peer.uid != ::getuid())
        return ExitAnswer::NotThatOne;
    const std::string request =
        "POST /v1/exit HTTP/1.1\r\nHost: localhost\r\nContent-Length: 0\r\n"
        "Connection: close\r\n\r\n";
    if (!sendAll(socket.fd(), request)) return ExitAnswer::NoAnswer;
    const std::string status = readStatusLine(socket.fd());
    // "HTTP/1.1 202 Accepted"
    const size_t space = status.find(' ');
    if (status.rfind("HTTP/1.", 0) != 0 || space == std::string::npos) return ExitAnswer::NoAnswer;
    const std::string code = status.substr(space + 1, 3);
    if (code.size() == 3 && code[0] == '2') return ExitAnswer::Ending;
    if (detail) *detail = status.substr(space + 1);
    return ExitAnswer::Refused;
}

}  // namespace orq::control
