#include "engine/net/TunnelSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>

#include "core/Protocols.h"
#include "core/Settings.h"
#include "engine/net/ConnectRace.h"
#include "engine/net/ProxyCredentials.h"
#include "engine/net/Resolve.h"

namespace orq::engine {

void setNoDelay(int fd) {
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

void setNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL, 0);
    // One that is already needs no second call.
    if (flags >= 0 && !(flags & O_NONBLOCK)) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

int64_t TunnelSocket::nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

TunnelSocket::TunnelSocket(const Settings* settings, std::string host, uint32_t port)
    : targetHost(std::move(host)), targetPort(port), m_settings(settings) {}

TunnelSocket::~TunnelSocket() {
    close();
}

void TunnelSocket::attach(int fd, bool accepted) {
    close();
    m_fd = fd;
    if (m_fd >= 0 && !accepted) {
        setNonBlocking(m_fd);
        setNoDelay(m_fd);
    }
}

int TunnelSocket::detach() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

void TunnelSocket::close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

bool TunnelSocket::waitReady(short events, int64_t deadlineMs, short* revents) {
    for (;;) {
        if (cancel.load(std::memory_order_relaxed)) return false;
        int64_t slice = kPollSliceMs;
        if (deadlineMs >= 0) {
            const int64_t left = deadlineMs - nowMs();
            if (left < 0) return false;
            slice = std::min<int64_t>(slice, left);
        }
        pollfd p{m_fd, events, 0};
        const int n = ::poll(&p, 1, static_cast<int>(slice));
        if (n > 0) {
            if (revents) *revents = p.revents;
            return true;
        }
        if (n < 0 && errno != EINTR) return false;
    }
}

bool TunnelSocket::connect(const std::string& host, uint32_t port) {
    return connect(host, port, std::max(timeoutMs(), 1000));
}

bool TunnelSocket::connect(const std::string& host, uint32_t port, int timeoutMs) {
    return connect(resolveAddresses(host, port), timeoutMs);
}

SocketAddress TunnelSocket::peerAddress() const {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (m_fd < 0 || ::getpeername(m_fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0)
        return {};
    return SocketAddress(reinterpret_cast<sockaddr*>(&peer), length);
}

bool TunnelSocket::connect(const std::vector<SocketAddress>& addresses, int timeoutMs) {
    connectError = 0;
    m_timedOut = false;
    close();
    // Every address the name has is tried (see ConnectRace.h): a name with IPv6 addresses
    // only, or one whose first address does not answer, is still reached. Bounded by the
    // time-out: a host that drops the connection attempt would otherwise hold the request
    // for minutes of the platform's retries.
    if (addresses.empty()) {
        connectError = EHOSTUNREACH;
        return false;
    }
    const ConnectOutcome outcome = connectFirstAnswering(addresses, nowMs() + timeoutMs, cancel);
    if (outcome.fd < 0) {
        connectError = outcome.error;
        m_timedOut = outcome.timedOut && !cancel.load();
        return false;
    }
    m_fd = outcome.fd;
    return true;
}

int TunnelSocket::send(const void* bytes, int n) {
    if (m_fd < 0 || n < 0) return -1;
    const char* p = static_cast<const char*>(bytes);
    int sent = 0;
    while (sent < n) {
        const ssize_t r = ::send(m_fd, p + sent, static_cast<size_t>(n - sent), MSG_NOSIGNAL);
        if (r > 0) {
            sent += static_cast<int>(r);
            m_answerDue = true;
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitReady(POLLOUT, -1)) return -1;
            continue;
        }
        return -1;
    }
    return sent;
}

int TunnelSocket::timedReceive(ByteBuffer& buffer) {
    buffer.clear();
    const int64_t deadline = nowMs() + timeoutMs();
    const int r = receiveMore(buffer, buffer.capacity(), deadline);
    if (r < 0) buffer.clear();
    return r;
}

int TunnelSocket::receiveMore(ByteBuffer& buffer, int maxBytes, int64_t deadlineMs) {
    m_timedOut = false;
    if (m_fd < 0 || maxBytes <= 0) return -1;
    buffer.reserve(buffer.length() + maxBytes);
    // Right after a send the peer's answer is still on its way: wait for it first rather
    // than ask in vain.
    if (m_answerDue) {
        m_answerDue = false;
        if (!waitReady(POLLIN, deadlineMs)) {
            m_timedOut = !cancel.load() && deadlineMs >= 0 && nowMs() >= deadlineMs;
            return -1;
        }
    }
    for (;;) {
        const ssize_t r = ::recv(m_fd, buffer.data() + buffer.length(),
                                 static_cast<size_t>(maxBytes), MSG_DONTWAIT);
        if (r >= 0) {
            buffer.setLength(buffer.length() + static_cast<int>(r));
            return static_cast<int>(r);
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        if (!waitReady(POLLIN, deadlineMs)) {
            m_timedOut = !cancel.load() && deadlineMs >= 0 && nowMs() >= deadlineMs;
            return -1;
        }
    }
}

int TunnelSocket::receiveNow(ByteBuffer& buffer) {
    buffer.clear();
    if (m_fd < 0) return -1;
    m_answerDue = false;
    for (;;) {
        const ssize_t r =
            ::recv(m_fd, buffer.data(), static_cast<size_t>(buffer.capacity()), MSG_DONTWAIT);
        if (r >= 0) {
            buffer.setLength(static_cast<int>(r));
            return static_cast<int>(r);
        }
        if (errno == EINTR) continue;
        return (errno == EAGAIN || errno == EWOULDBLOCK) ? kWouldBlock : -1;
    }
}

int TunnelSocket::exchange(ExchangeBuffers& pair) {
    if (sendBuffer(pair.send) <= 0) return 0;
    return timedReceive(pair.receive);
}

bool TunnelSocket::hasPendingData() const {
    int n = 0;
    if (m_fd < 0 || ::ioctl(m_fd, FIONREAD, &n) != 0) return false;
    return n > 0;
}

bool TunnelSocket::receiveExactly(ByteBuffer& buffer, int n, int64_t deadlineMs) {
    const int want = buffer.length() + n;
    while (buffer.length() < want) {
        if (receiveMore(buffer, want - buffer.length(), deadlineMs) <= 0) return false;
    }
    return true;
}

bool TunnelSocket::hopHandshake(const std::string& host, uint32_t port, uint16_t type,
                                const std::string& login, const std::string& password) {
    const ProtocolInfo* protocol = protocolOf(type);
    switch (protocol ? protocol->handshake : Handshake::None) {
        case Handshake::HttpConnect:
            return httpConnect(host, port, login, password);
        case Handshake::Socks4:
            return socks4(host, port);
        case Handshake::Socks4a:
            return socks4a(host, port);
        case Handshake::Socks5:
            return socks5(host, port);
        case Handshake::Socks5Auth:
            return socks5Auth(host, port, login, password);
        case Handshake::None:
            break;
    }
    return false;
}

bool TunnelSocket::httpConnect(const std::string& host, uint32_t port, const std::string& login,
                               const std::string& password) {
    ExchangeBuffers x;
    char line[64];
    x.send.appendText("CONNECT ");
    x.send.appendText(bracketedHost(host));
    std::snprintf(line, sizeof line, ":%u HTTP/1.0\r\n", port);
    x.send.appendText(line);
    if (const std::string credentials = basicProxyAuthorization(login, password);
        !credentials.empty()) {
        x.send.appendText("Proxy-Authorization: " + credentials + "\r\n");
    }
    x.send.appendText("\r\n");
    if (sendBuffer(x.send) <= 0) return false;
    // Read through the blank line and no further: what follows belongs to the tunnel.
    const int64_t deadline = nowMs() + timeoutMs();
    ByteBuffer peek;
    for (;;) {
        if (m_fd < 0) return false;
        if (!waitReady(POLLIN, deadline)) break;
        const ssize_t r = ::recv(m_fd, peek.data(), static_cast<size_t>(peek.capacity()),
                                 MSG_PEEK | MSG_DONTWAIT);
        if (r < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (r <= 0) break;
        peek.setLength(static_cast<int>(r));
        const int before = x.receive.length();
        x.receive.append(peek.data(), peek.length());
        const size_t end = findBytes(x.receive.view(), "\r\n\r\n", false);
        int take = peek.length();
        bool complete = false;
        if (end != std::string_view::npos) {
            take = static_cast<int>(end) + 4 - before;
            complete = true;
        }
        x.receive.setLength(before);
        if (!receiveExactly(x.receive, take, deadline)) break;
        if (complete) break;
    }
    return findBytes(x.receive.view(), "200 Connection established", false) !=
           std::string_view::npos;
}

namespace {

void appendPort(ByteBuffer& b, uint32_t port) {
    const uint8_t p[2] = {uint8_t((port >> 8) & 0xFF), uint8_t(port & 0xFF)};
    b.append(p, 2);
}

}  // namespace

bool TunnelSocket::socks4(const std::string& host, uint32_t port) {
    std::string dotted;
    uint32_t address = 0;
    if (isIPv6Literal(host) || !resolveToDotted(host, dotted) || !dottedToNetwork(dotted, address))
        return false;
    ExchangeBuffers x;
    const uint8_t head[2] = {0x04, 0x01};
    x.send.append(head, 2);
    appendPort(x.send, port);
    x.send.append(&address, 4);
    const uint8_t zero = 0;
    x.send.append(&zero, 1);
    if (sendBuffer(x.send) <= 0) return false;
    receiveExactly(x.receive, 8, nowMs() + timeoutMs());
    return x.receive.length() >= 2 && x.receive.byteAt(0) == 0x00 && x.receive.byteAt(1) == 0x5A;
}

bool TunnelSocket::socks4a(const std::string& host, uint32_t port) {
    if (isIPv6Literal(host)) return false;
    ExchangeBuffers x;
    const uint8_t head[2] = {0x04, 0x01};
    x.send.append(head, 2);
    appendPort(x.send, port);
    const uint8_t address[5] = {0, 0, 0, 1, 0};  // 0.0.0.1 and an empty user id
    x.send.append(address, 5);
    x.send.appendText(host);
    const uint8_t zero = 0;
    x.send.append(&zero, 1);
    if (sendBuffer(x.send) <= 0) return false;
    receiveExactly(x.receive, 8, nowMs() + timeoutMs());
    return x.receive.length() >= 2 && x.receive.byteAt(0) == 0x00 && x.receive.byteAt(1) == 0x5A;
}

bool TunnelSocket::socks5Connect(const std::string& host, uint32_t port) {
    std::string text;
    SocketAddress address;
    if (!resolveToAddress(host, text) || !SocketAddress::fromText(text, port, address))
        return false;
    ExchangeBuffers x;
    const bool v6 = address.isIPv6();
    const uint8_t head[4] = {0x05, 0x01, 0x00, uint8_t(v6 ? 0x04 : 0x01)};
    x.send.append(head, 4);
    if (v6) {
        x.send.append(address.ipv6Bytes(), 16);
    } else {
        const uint32_t ipv4 = address.ipv4();
        x.send.append(&ipv4, 4);
    }
    appendPort(x.send, port);
    if (sendBuffer(x.send) <= 0) return false;
    const int64_t deadline = nowMs() + timeoutMs();
    if (!receiveExactly(x.receive, 4, deadline)) return false;
    // The bound address that follows is read whole so none of it leaks into the tunnel.
    int rest = 0;
    switch (x.receive.byteAt(3)) {
        case 1:
            rest = 4 + 2;
            break;
        case 4:
            rest = 16 + 2;
            break;
        case 3: {
            if (!receiveExactly(x.receive, 1, deadline)) return false;
            rest = x.receive.byteAt(4) + 2;
            break;
        }
        default:
            return false;
    }
    if (!receiveExactly(x.receive, rest, deadline)) return false;
    return x.receive.byteAt(0) == 0x05 && x.receive.byteAt(1) == 0x00;
}

bool TunnelSocket::socks5Greeting(uint8_t method) {
    ExchangeBuffers x;
    const uint8_t greeting[3] = {0x05, 0x01, method};
    x.send.append(greeting, 3);
    if (sendBuffer(x.send) <= 0) return false;
    receiveExactly(x.receive, 2, nowMs() + timeoutMs());
    return x.receive.length() >= 2 && x.receive.byteAt(0) == 0x05 && x.receive.byteAt(1) == method;
}

bool TunnelSocket::socks5(const std::string& host, uint32_t port) {
    return socks5Greeting(0x00) && socks5Connect(host, port);
}

bool TunnelSocket::probeSocks5Auth() {
    return socks5Greeting(0x02);
}

bool TunnelSocket::socks5Authenticate(const std::string& login, const std::string& password) {
    ExchangeBuffers x;
    const uint8_t version = 0x01;
    x.send.append(&version, 1);
    const uint8_t loginLength = static_cast<uint8_t>(login.size() % 256);
    x.send.append(&loginLength, 1);
    x.send.append(login.data(), loginLength);
    const uint8_t passwordLength = static_cast<uint8_t>(password.size() % 256);
    x.send.append(&passwordLength, 1);
    x.send.append(password.data(), passwordLength);
    if (sendBuffer(x.send) <= 0) return false;
    receiveExactly(x.receive, 2, nowMs() + timeoutMs());
    // The version byte is not judged; a one-byte reply reads its status as 0.
    return x.receive.length() >= 1 && x.receive.byteAt(1) == 0x00;
}

bool TunnelSocket::socks5Auth(const std::string& host, uint32_t port, const std::string& login,
                              const std::string& password) {
    return probeSocks5Auth() && socks5Authenticate(login, password) && socks5Connect(host, port);
}

int TunnelSocket::timeoutMs() const {
    // Without settings (tools, tests) the default chain time-out applies.
    uint32_t seconds = 10;
    if (m_settings) {
        seconds = checking ? m_settings->checkTimeout.load() : m_settings->chainTimeout.load();
    }
    return static_cast<int>(std::min<uint32_t>(seconds, 24 * 3600) * 1000);
}

bool TunnelSocket::connectToTarget() {
    if (m_settings && m_settings->useProxyTunnel.load()) {
        if (!connect(m_settings->tunnelHost.get(), m_settings->tunnelPort.load())) return false;
        return hopHandshake(targetHost, targetPort, m_settings->tunnelType.load(),
                            m_settings->tunnelLogin.get(), m_settings->tunnelPassword.get());
    }
    return connect(targetHost, targetPort);
}

}  // namespace orq::engine
