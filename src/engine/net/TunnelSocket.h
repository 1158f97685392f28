#pragma once
// The socket of every outgoing connection: a target (host text and port), a receive that
// gives up after the time-out of the settings, and the client side of one proxy hop
// (HTTP CONNECT, SOCKS4, SOCKS4A, SOCKS5, SOCKS5 with RFC 1929 user/password).
//
// The descriptor is always non-blocking; waits poll it in slices of at most 100 ms so the
// cancel flag, which another thread may set, is seen quickly. Data is read as soon as it
// arrives: the slice is only the granularity of the cancel flag and the time-out.

#include <poll.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/net/ByteBuffer.h"
#include "engine/net/ExchangeBuffers.h"
#include "engine/net/SocketAddress.h"

namespace orq {
class Settings;
}

namespace orq::engine {

class TunnelSocket {
public:
    static constexpr int kPollSliceMs = 100;

    explicit TunnelSocket(const Settings* settings, std::string host = "0.0.0.0",
                          uint32_t port = 0);
    virtual ~TunnelSocket();
    TunnelSocket(const TunnelSocket&) = delete;
    TunnelSocket& operator=(const TunnelSocket&) = delete;

    std::string targetHost;
    uint32_t targetPort = 0;
    std::atomic<int> cancel{0};
    // A proxy check's socket: its waits take the check time-out, not the chain time-out.
    bool checking = false;
    ByteBuffer receiveBuffer;

    int fd() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }
    // Takes ownership of a connected descriptor. One accepted by a listener is non-blocking
    // already and has TCP_NODELAY from its listening socket: nothing to set.
    void attach(int fd, bool accepted = false);
    // Gives the descriptor away (the socket no longer owns it).
    int detach();
    void close();

    // Connects to host:port (a name is resolved, each of its IPv4 and IPv6 addresses tried
    // in turn, see ConnectRace.h). A peer that does not answer the connection within the
    // time-out fails it, as a refusal does. On
    // failure connectError holds why (an errno value; EHOSTUNREACH for a name that does not
    // resolve, ETIMEDOUT for a peer that did not answer in time).
    bool connect(const std::string& host, uint32_t port);
    // The same with its own time-out for the connection.
    bool connect(const std::string& host, uint32_t port, int timeoutMs);
    // The same for addresses resolved before (see resolveAddresses).
    bool connect(const std::vector<SocketAddress>& addresses, int timeoutMs);
    // The address the socket is connected to; unset when it is not.
    SocketAddress peerAddress() const;
    int connectError = 0;
    // Sends every byte; returns the count sent, or -1.
    int send(const void* bytes, int n);
    int sendBuffer(const ByteBuffer& buffer) { return send(buffer.data(), buffer.length()); }
    // Waits for the first data up to the time-out: the count (the buffer holds the bytes),
    // 0 when the peer closed, -1 on time-out, cancel or error (the buffer is empty).
    int timedReceive(ByteBuffer& buffer);
    // Appends at most `maxBytes` to the buffer, waiting until `deadlineMs` (steady ms).
    int receiveMore(ByteBuffer& buffer, int maxBytes, int64_t deadlineMs);
    int exchange(ExchangeBuffers& pair);
    // One receive without waiting, replacing the buffer's contents: the count, 0 when the
    // peer closed, kWouldBlock when nothing is waiting, -1 on an error.
    static constexpr int kWouldBlock = -2;
    int receiveNow(ByteBuffer& buffer);
    // True when unread data is waiting on the socket.
    bool hasPendingData() const;
    // Waits up to the time-out for the peer's first reply (data or close); false when it
    // stayed silent.
    bool waitForReply() { return waitReady(POLLIN, nowMs() + timeoutMs()); }
    // True when the last receive or connect gave up because the time-out passed: the peer
    // said nothing at all (as opposed to a refusal or a wrong answer).
    bool timedOut() const { return m_timedOut; }

    // The time-out of timed receives in milliseconds (checking or chain time-out).
    int timeoutMs() const;

    // Asks the connected proxy to open host:port with the handshake of the protocol whose
    // type bit is `type` (core/Protocols.h); a type without one fails. An IPv6 host goes as
    // "[v6]:port" in a CONNECT line and as address type 4 to SOCKS5; SOCKS4 and SOCKS4A
    // cannot carry one and fail.
    bool hopHandshake(const std::string& host, uint32_t port, uint16_t type,
                      const std::string& login, const std::string& password);
    // With a login, the proxy's Basic credentials go with the CONNECT.
    bool httpConnect(const std::string& host, uint32_t port, const std::string& login = {},
                     const std::string& password = {});
    bool socks4(const std::string& host, uint32_t port);
    bool socks4a(const std::string& host, uint32_t port);
    bool socks5(const std::string& host, uint32_t port);
    bool socks5Auth(const std::string& host, uint32_t port, const std::string& login,
                    const std::string& password);
    // Greets with user/password as the only method; true when the proxy picks it.
    bool probeSocks5Auth();
    // Greets a SOCKS5 proxy offering one method; true when the proxy picks it.
    bool socks5Greeting(uint8_t method);
    // The RFC 1929 sub-negotiation (each text cut to its length modulo 256); true on
    // status 0.
    bool socks5Authenticate(const std::string& login, const std::string& password);

    // Connects to this socket's own target, through the proxy tunnel of the settings when
    // it is in use.
    bool connectToTarget();

    static int64_t nowMs();

protected:
    const Settings* m_settings;

private:
    // Waits for the fd to become ready (events) until the deadline or the cancel flag.
    // revents, when given, receives what poll() reported.
    bool waitReady(short events, int64_t deadlineMs, short* revents = nullptr);
    // The 10-byte CONNECT and its reply, read by the reply's address type.
    bool socks5Connect(const std::string& host, uint32_t port);
    // Reads exactly n more bytes into the buffer before the deadline; false if fewer came.
    bool receiveExactly(ByteBuffer& buffer, int n, int64_t deadlineMs);

    int m_fd = -1;
    bool m_timedOut = false;
    // Bytes went out since the last receive: the next timed receive waits before it reads.
    bool m_answerDue = false;
};

// TCP_NODELAY: a small request must not wait for delayed ACKs at every hop.
void setNoDelay(int fd);
void setNonBlocking(int fd);

}  // namespace orq::engine
