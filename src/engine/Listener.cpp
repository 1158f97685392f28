#include "engine/Listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "core/UiNotifier.h"
#include "engine/RequestThread.h"
#include "engine/net/ThreadLoop.h"

namespace orq::engine {

Listener::Listener(EngineContext& context, std::shared_ptr<ListenerFields> fields)
    : m_context(context), m_fields(std::move(fields)) {
    m_fields->state = kChainStopped;
}

Listener::~Listener() {
    m_accepting.stop();
    if (m_fd >= 0) ::close(m_fd);
}

bool Listener::bindListeningSocket(int family, uint32_t port, int& error) {
    if (m_fd >= 0) ::close(m_fd);
    // Blocking: the accepting threads wait in accept() itself.
    m_fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
        error = errno;
        return false;
    }
    // Lets the port be taken again at once after a stop; a port another program listens on
    // still cannot be bound.
    const int one = 1;
    ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Accepted sockets inherit it: a system call less per request.
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    int bound = -1;
    if (family == AF_INET6) {
        // IPv4 clients too, as v4-mapped addresses, whatever the system's default says.
        const int zero = 0;
        ::setsockopt(m_fd, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);
        sockaddr_in6 sa{};
        sa.sin6_family = AF_INET6;
        sa.sin6_addr = in6addr_any;
        sa.sin6_port = htons(static_cast<uint16_t>(port));
        bound = ::bind(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    } else {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_ANY);
        sa.sin_port = htons(static_cast<uint16_t>(port));
        bound = ::bind(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    }
    if (bound == 0) return true;
    error = errno;
    ::close(m_fd);
    m_fd = -1;
    return false;
}

bool Listener::start(bool logFailure) {
    if (state() != kChainStopped) return false;
    // Browsers open many connections at once; a short queue would drop the burst's
    // connection attempts and make them wait a second for the retry.
    backlog = kBacklog;
    const uint32_t port = m_fields->port;
    int error = EINVAL;
    bool bound = false;
    if (port <= 65535) {
        // Both families on one socket; IPv4 alone where the system has no IPv6.
        bound = bindListeningSocket(AF_INET6, port, error);
        if (!bound && (error == EAFNOSUPPORT || error == EADDRNOTAVAIL || error == EPROTONOSUPPORT))
            bound = bindListeningSocket(AF_INET, port, error);
    }
    if (!bound) {
        startError = error;
        if (logFailure) {
            char text[64];
            std::snprintf(text, sizeof text, "CAN'T START ON %u PORT.", port);
            logError(text, nullptr);
        }
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
        return false;
    }
    const auto serve = [this](int fd, const SocketAddress& peer) {
        return takeConnection(fd, peer);
    };
    const bool listening = ::listen(m_fd, backlog) == 0;
    // No accepting thread to be had is a lack of resources, whatever errno said before.
    if (!listening || !m_accepting.start(m_fd, serve)) {
        startError = listening ? EAGAIN : errno;
        ::close(m_fd);
        m_fd = -1;
        return false;
    }
    startError = 0;
    stopEvent->reset();
    requestsEnded->reset();
    bytesReceived = 0;
    bytesSent = 0;
    m_fields->state = kChainRunning;
    return true;
}

void Listener::stop() {
    if (m_fd >= 0) {
        m_accepting.stop();
        ::close(m_fd);
        m_fd = -1;
    }
    stopEvent->set();
    m_fields->state = kChainStopped;
}

std::shared_ptr<ThreadLoop> Listener::takeConnection(int fd, const SocketAddress& peer) {
    auto request = std::make_shared<RequestThread>(m_context, fd, peer);
    if (!request->canStart()) return nullptr;  // closes the connection
    request->setListener(this);
    requestList.add(request);
    return request;
}

bool Listener::dispatch(const std::shared_ptr<RequestThread>&) {
    return true;
}

void Listener::endRequest(const std::shared_ptr<RequestThread>& request, bool quit) {
    if (request) endRequest(*request, quit);
}

void Listener::endRequest(RequestThread& request, bool quit) {
    if (request.mode() != RequestMode::Direct) {
        request.clearInUseMarks();
        m_context.ui.post(ui::InUseMarksChanged{});
    }
    // Keep the request alive until it has been told to quit.
    std::shared_ptr<RequestThread> keep = request.shared_from_this();
    requestList.remove(&request);
    if (!quit) return;
    // On its own thread the request ends when the current step returns; from elsewhere it is
    // told through its queue.
    if (request.isLoopThread()) {
        request.quitLoop();
    } else {
        request.postQuit();
    }
}

EventListener Listener::eventListener() const {
    EventListener l;
    l.name = m_fields->name;
    l.port = m_fields->port;
    return l;
}

void Listener::logError(const std::string& text, const RequestThread* request) {
    const EventListener l = eventListener();
    if (request) {
        request->noteFailure(text);
        const EventRequest r = request->eventRequest();
        m_context.log.log(kEventError, &r, &l, nullptr, text);
    } else {
        m_context.log.log(kEventError, nullptr, &l, nullptr, text);
    }
}

}  // namespace orq::engine
