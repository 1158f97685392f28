#include "engine/RequestThread.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/Protocols.h"
#include "core/Settings.h"
#include "core/TrafficCounters.h"
#include "core/UiNotifier.h"
#include "engine/ClientProtocol.h"
#include "engine/ClientReply.h"
#include "engine/HttpRelayPieces.h"
#include "engine/RequestErrors.h"
#include "engine/RequestOwner.h"
#include "engine/WebProxyRewrite.h"
#include "engine/http/HeaderEdits.h"
#include "engine/net/RelayLoops.h"
#include "engine/net/Resolve.h"
#include "routing/PacFile.h"

namespace orq::engine {

int trafficRowOf(uint8_t protocol, bool sent) {
    // A client offering both SOCKS5 methods counts as SOCKS5 when sending only.
    if (protocol == kProtoSocks5Either) return sent ? int(kTrafficSocks5) : -1;
    const ProtocolInfo* p = protocolOf(protocol);
    return p ? int(p->trafficRow) : -1;
}

RequestThread::RequestThread(EngineContext& context, int acceptedFd, const SocketAddress& peer)
    : m_peer(peer),
      m_context(context),
      clientSocket(&context.settings),
      upstreamSocket(&context.settings),
      // Only some protocols use these; they grow when they do.
      headerCopy(kSmallBufferBytes),
      socksBuffer(kSmallBufferBytes) {
    clientSocket.attach(acceptedFd, true);
}

RequestThread::~RequestThread() {
    // Members go before the thread object: make sure the loop is not running any more.
    join();
}

void RequestThread::abort() {
    m_aborted = true;
    clientSocket.cancel = 1;
    upstreamSocket.cancel = 1;
    std::shared_ptr<TunnelRelay> relay;
    {
        std::lock_guard lock(m_relayMutex);
        relay = m_relay;
    }
    if (relay) {
        // The request's thread has ended: the relay ends the request once it has stopped.
        relay->stop();
        return;
    }
    post([this] {
        clientSocket.close();
        upstreamSocket.close();
        endWithQuit();
    });
}

void RequestThread::serveDirectly() {
    post([this] { directMode(); });
}

void RequestThread::prepareForChain(uint8_t chainType, uint32_t attempts,
                                    std::vector<ProxyPtr> links) {
    targetPending = true;
    m_chainLinks = std::move(links);
    m_mode = RequestMode::Chained;
    m_retriesLeft = attempts;
    m_protocol = chainType;
}

bool RequestThread::rewriteForWebProxy(const Proxy& webProxy) {
    if (!webProxyRewrite(requestBuffer, webProxy)) return false;
    webRewritten = true;
    return true;
}

void RequestThread::useOneAttempt() {
    if (m_retriesLeft.load() > 0) --m_retriesLeft;
}

EventRequest RequestThread::eventRequest() const {
    EventRequest r;
    // An IPv6 address is shown as "[v6]:port".
    r.clientAddress = bracketedHost(clientAddress);
    r.clientPort = clientPort;
    r.target = targetText;
    r.protocol = m_protocol.load();
    r.targetPath = upstreamSocket.pathText;
    r.targetHost = bracketedHost(targetHost);
    r.targetPort = targetPort;
    r.rule = m_routingRule;
    return r;
}

void RequestThread::logError(const std::string& text) {
    if (RequestOwner* l = listener()) {
        l->logError(text, this);
    } else {
        noteFailure(text);
        const EventRequest r = eventRequest();
        m_context.log.log(kEventError, &r, nullptr, nullptr, text);
    }
}

void RequestThread::noteFailure(const std::string& text) const {
    std::lock_guard lock(m_failureMutex);
    m_failure.text = text;
}

void RequestThread::setFailureDetail(FailureCause cause, int httpStatus, uint8_t socks5Code) {
    std::lock_guard lock(m_failureMutex);
    m_failure.cause = cause;
    m_failure.httpStatus = httpStatus;
    m_failure.socks5Code = socks5Code;
}

void RequestThread::endWithQuit() {
    if (RequestOwner* l = listener()) {
        l->endRequest(*this, true);
    } else {
        postQuit();
    }
}

void RequestThread::fail(const std::string& text) {
    // An abort (shutdown, port change) is not the request's fault: no event for it.
    if (!m_aborted) logError(text);
    endWithQuit();
}

bool RequestThread::beforeLoop() {
    Settings& s = m_context.settings;
    if (s.shuttingDown()) {
        fail(request_error::kUnableToResolveClient);
        return false;
    }
    // A dual-stack port's IPv4 clients come as v4-mapped addresses: they are shown and
    // judged as the IPv4 addresses they are.
    clientAddress = m_peer.hostText();
    clientPort = m_peer.port();
    if (!clientAdmitted(s, clientAddress)) {
        fail(request_error::kOnlyLocalRequests);
        return false;
    }
    if (!readFirstMessage()) return false;
    m_protocol = recogniseProtocol(requestBuffer.view());
    clientProtocol = m_protocol;
    if (m_protocol == kProtoNone) {
        fail(request_error::kUnableToResolveProtocol);
        return false;
    }
    if (m_protocol == kProtoHttp && routing::isPacFileRequest(requestBuffer.view())) {
        answerPacFileRequest();
        return false;
    }
    // Credentials for this agent never travel on, and the rest of a CONNECT request is not
    // tunnel data: the message was read through its blank line.
    if (m_protocol == kProtoHttp || m_protocol == kProtoHttps)
        removeProxyCredentials(requestBuffer);
    if (m_protocol == kProtoHttp) {
        const std::string userAgent = s.effectiveUserAgent.get();
        const std::string referrer = s.referrer.get();
        RequestEditOptions options;
        options.blockApplets = s.blockApplets.load() != 0;
        options.blockScripts = s.blockScripts.load() != 0;
        options.changeIdentity = s.changeBrowserIdentity.load() != 0;
        options.userAgent = userAgent;
        options.changeReferrer = s.changeReferrer.load() != 0;
        options.referrer = referrer;
        filterFlags = requestFilterFlags(options);
        applyRequestEdits(requestBuffer, options);
        const std::string_view text = requestBuffer.view();
        headerCopy.appendText(text.substr(0, text.find('\0')));
    }
    RequestOwner* l = listener();
    if (!l) {
        endWithQuit();
        return false;
    }
    // The route is decided here rather than on the listener's thread: a dispatch only reads
    // settings and chains and moves the request between locked lists, and the round trip
    // through that thread's queue cost two thread hand-offs per request.
    if (!l->dispatch(shared_from_this()) && !s.shuttingDown()) l->endRequest(*this, true);
    return true;
}

int RequestThread::readClientMessage(ByteBuffer& into, int64_t deadlineMs,
                                     const std::function<int(std::string_view)>& lengthOf) {
    into.clear();
    into.append(clientAhead.data(), clientAhead.length());
    clientAhead.clear();
    // A known length is not a message: the rest of it may still be on its way (a client
    // may write the address type, a name's length or part of a password on their own).
    int length = 0;
    while ((length = lengthOf(into.view())) == 0 || into.length() < length) {
        if (clientSocket.receiveMore(into, 16 * 1024, deadlineMs) <= 0) return 0;
    }
    if (length > 0 && into.length() > length) {
        clientAhead.append(into.data() + length, into.length() - length);
        into.setLength(length);
    }
    return length;
}

bool RequestThread::readFirstMessage() {
    const int64_t deadline = TunnelSocket::nowMs() + clientSocket.timeoutMs();
    FirstMessageScan scan;
    const int length = readClientMessage(requestBuffer, deadline, [&](std::string_view bytes) {
        scan = scanFirstMessage(bytes, kMaxRequestHeadBytes);
        if (scan.state == FirstMessage::Incomplete) return 0;
        return scan.state == FirstMessage::Complete ? static_cast<int>(scan.length) : -1;
    });
    if (length == 0) {
        fail(request_error::kUnableToReceiveRequest);
        return false;
    }
    if (scan.state == FirstMessage::LineTooLong || scan.state == FirstMessage::HeadTooLong) {
        // An HTTP client is told the request was too long rather than just cut off.
        clientProtocol = kProtoHttp;
        setFailureDetail(FailureCause::General,
                         scan.state == FirstMessage::LineTooLong ? 414 : 431);
        fail(request_error::kUnableToReceiveRequest);
        return false;
    }
    if (scan.state == FirstMessage::Unknown) {
        // What is plainly a SOCKS client still hears a refusal it understands: SOCKS4 with a
        // command other than CONNECT, SOCKS5 offering no method the agent serves.
        const std::string_view b = requestBuffer.view();
        if (!b.empty() && b[0] == 0x04) {
            const std::string reply = socks4Reply(false);
            clientSocket.send(reply.data(), static_cast<int>(reply.size()));
        } else if (!b.empty() && b[0] == 0x05) {
            const uint8_t none[2] = {0x05, 0xFF};
            clientSocket.send(none, 2);
        }
        m_answered = true;
        fail(request_error::kUnableToResolveProtocol);
        return false;
    }
    return true;
}

void RequestThread::tellClientOfFailure() {
    if (m_answered || m_aborted || !clientSocket.isOpen()) return;
    m_answered = true;
    RequestFailure failure;
    {
        std::lock_guard lock(m_failureMutex);
        failure = m_failure;
    }
    // A request ended without an ERROR event (refused without a message of its own) ends
    // silently.
    if (failure.text.empty()) return;
    if (failure.cause == FailureCause::General && failure.httpStatus == 0 &&
        failure.socks5Code == 0 && upstreamSocket.connectError != 0) {
        failure.cause = failureCauseOfConnectError(upstreamSocket.connectError);
    }
    const uint8_t p = clientProtocol;
    if (p == kProtoSocks5 || p == kProtoSocks5Auth || p == kProtoSocks5Either) {
        // A reply code means something only after the greeting and the request.
        if (!m_socks5RequestRead && (m_socks5Greeted || !readSocks5Request())) return;
    }
    const std::string reply = failureReply(p, failure);
    if (reply.empty()) return;
    clientSocket.send(reply.data(), static_cast<int>(reply.size()));
    // Closing with unread bytes from the client would reset the connection and could destroy
    // the reply on its way: end our side first and let the client close.
    ::shutdown(clientSocket.fd(), SHUT_WR);
    const int64_t deadline = TunnelSocket::nowMs() + 1000;
    ByteBuffer sink(kSmallBufferBytes);
    while (clientSocket.receiveMore(sink, 4096, deadline) > 0 && sink.length() < 256 * 1024) {
    }
}

void RequestThread::afterLoop() {
    // A connection handed to a relay loop goes on without this thread; the relay ends it.
    if (m_relay) return;
    countRelayEnded();
    tellClientOfFailure();
    clientSocket.close();
    upstreamSocket.close();
    m_finished->set();
}

bool RequestThread::answerSocks5Greeting() {
    // Offering only user/password: accept that method and its sub-negotiation, so such a
    // client is served like the others; otherwise "no authentication".
    if (clientProtocol == kProtoSocks5Auth) {
        const uint8_t method[2] = {0x05, 0x02};
        if (clientSocket.send(method, 2) != 2) return false;
        const int64_t deadline = TunnelSocket::nowMs() + clientSocket.timeoutMs();
        if (readClientMessage(socksBuffer, deadline, socks5AuthLength) <= 0) return false;
        const uint8_t status[2] = {0x01, 0x00};
        return clientSocket.send(status, 2) == 2;
    }
    const uint8_t method[2] = {0x05, 0x00};
    return clientSocket.send(method, 2) == 2;
}

bool RequestThread::greetSocks5Client() {
    m_socks5Greeted = true;
    return answerSocks5Greeting();
}

bool RequestThread::readSocks5Request() {
    if (m_socks5RequestRead) return true;
    if (!m_socks5Greeted && !greetSocks5Client()) return false;
    const int64_t deadline = TunnelSocket::nowMs() + clientSocket.timeoutMs();
    if (readClientMessage(socksBuffer, deadline, socks5RequestLength) == 0) return false;
    // A malformed request is answered too.
    m_socks5RequestRead = true;
    return true;
}

bool RequestThread::connectDirect() {
    upstreamSocket.clientProtocol = m_protocol;
    const int timeoutMs = std::max(upstreamSocket.timeoutMs(), 1000);
    const bool connected = targetAddresses.empty()
                               ? upstreamSocket.connect(targetHost, targetPort, timeoutMs)
                               : upstreamSocket.connect(targetAddresses, timeoutMs);
    if (!connected) return false;
    std::vector<SocketAddress>().swap(targetAddresses);
    // Events and the SOCKS reply name the address that answered.
    if (const SocketAddress reached = upstreamSocket.peerAddress(); reached.family() != 0) {
        targetHost = reached.hostText();
    }
    return true;
}

void RequestThread::directMode() {
    if (m_context.settings.shuttingDown()) {
        endWithQuit();
        return;
    }
    m_mode = RequestMode::Direct;
    if (!parseTarget()) {
        fail(request_error::kUnableToResolveTarget);
        return;
    }
    if (m_protocol == kProtoHttp) applyDirectModeEdits(requestBuffer);
    if (!connectDirect()) {
        fail(request_error::kUnableToInitializeTunnel);
        return;
    }
    bool sent = false;
    switch (m_protocol.load()) {
        case kProtoHttp:
            sent = upstreamSocket.sendBuffer(requestBuffer) == requestBuffer.length();
            if (sent) countSent(static_cast<uint32_t>(requestBuffer.length()));
            break;
        case kProtoHttps: {
            const std::string reply = connectEstablishedReply();
            sent = clientSocket.send(reply.data(), static_cast<int>(reply.size())) > 0;
            m_answered = true;
            break;
        }
        case kProtoSocks4:
        case kProtoSocks4a:
        case kProtoSocks5:
        case kProtoSocks5Auth:
        case kProtoSocks5Either: {
            SocketAddress reached;
            SocketAddress::fromText(targetHost, targetPort, reached);
            // A SOCKS4 reply has room for IPv4 only: an IPv6 target is granted with 0.0.0.0.
            const std::string reply = (m_protocol == kProtoSocks4 || m_protocol == kProtoSocks4a)
                                          ? socks4Reply(true, reached.ipv4(), targetPort)
                                          : socks5Reply(kSocks5Succeeded, reached);
            sent = clientSocket.send(reply.data(), static_cast<int>(reply.size())) ==
                   static_cast<int>(reply.size());
            m_answered = true;
            break;
        }
        default:
            break;
    }
    if (!sent) {
        fail(request_error::kUnableToSendRequest);
        return;
    }
    logRequestEvent();
    startRelay();
}

void RequestThread::logRequestEvent() {
    const EventRequest r = eventRequest();
    if (RequestOwner* l = listener()) {
        const EventListener el = l->eventListener();
        m_context.log.log(kEventRequest, &r, &el, nullptr, {});
    }
}

void RequestThread::startRelay() {
    m_answered = true;
    countRelayBegun();
    // A plain HTTP request's own body goes on, and its response may be held back and
    // filtered; a tunnel's bytes pass unchanged.
    std::unique_ptr<HttpRelayPieces> pieces;
    if (m_protocol == kProtoHttp) {
        pieces =
            std::make_unique<HttpRelayPieces>(requestBuffer.view(), filterFlags, kRelayBufferBytes,
                                              [this] { responseNotFiltered(); });
        clientAhead.setLength(static_cast<int>(pieces->admitFromClient(clientAhead.view())));
    }
    // What the client sent behind its request goes on first, in order.
    if (clientAhead.length() > 0) {
        const int sent = upstreamSocket.sendBuffer(clientAhead);
        if (sent > 0) countSent(static_cast<uint32_t>(sent));
    }
    // The relay loops carry the bytes from here, and this thread ends. What the handshake
    // used is not needed again.
    for (ByteBuffer* b : {&requestBuffer, &headerCopy, &socksBuffer, &clientAhead,
                          &clientSocket.receiveBuffer, &upstreamSocket.receiveBuffer}) {
        b->clear();
        b->release();
    }
    const int client = clientSocket.detach();
    const int upstream = upstreamSocket.detach();
    auto relay = TunnelRelay::start(RelayLoops::instance().next(), client, upstream,
                                    std::shared_ptr<TunnelRelay::Owner>(shared_from_this(), this),
                                    std::move(pieces));
    {
        std::lock_guard lock(m_relayMutex);
        m_relay = relay;
    }
    // An abort that came before the relay was known stops it now.
    if (m_aborted) relay->stop();
    quitLoop();
}

void RequestThread::relayEnded() {
    countRelayEnded();
    if (RequestOwner* l = listener()) l->endRequest(*this, false);
    m_finished->set();
}

void RequestThread::responseNotFiltered() {
    logError(request_error::kPageNotFiltered);
}

void RequestThread::countSent(uint32_t n) {
    const RequestMode m = m_mode.load();
    if (m != RequestMode::Chained && m != RequestMode::Direct) return;
    Settings& s = m_context.settings;
    s.traffic[kTrafficTotal].sent += n;
    if (m_context.traffic) m_context.traffic->addSent(n);
    RequestOwner* l = listener();
    if (l) {
        l->bytesSent += n;
        l->traffic.addSent(n);
    }
    const int row = trafficRowOf(m_protocol, true);
    if (row < 0) return;
    s.traffic[row].sent += n;
    s.defaultChainRows[row].sent =
        (m == RequestMode::Direct || !l) ? s.traffic[row].sent.load() : l->bytesSent.load();
}

void RequestThread::countReceived(uint32_t n) {
    const RequestMode m = m_mode.load();
    if (m != RequestMode::Chained && m != RequestMode::Direct) return;
    Settings& s = m_context.settings;
    s.traffic[kTrafficTotal].received += n;
    if (m_context.traffic) m_context.traffic->addReceived(n);
    RequestOwner* l = listener();
    if (l) {
        l->bytesReceived += n;
        l->traffic.addReceived(n);
    }
    const int row = trafficRowOf(m_protocol, false);
    if (row < 0) return;
    s.traffic[row].received += n;
    s.defaultChainRows[row].received =
        (m == RequestMode::Direct || !l) ? s.traffic[row].received.load() : l->bytesReceived.load();
}

void RequestThread::countRelayBegun() {
    if (m_relayCounted) return;
    m_relayCounted = true;
    if (m_context.traffic) m_context.traffic->requestBegan();
    // The listener is fixed once the relay begins; it outlives its requests.
    m_relayListener = listener();
    if (m_relayListener) m_relayListener->traffic.requestBegan();
}

void RequestThread::countRelayEnded() {
    if (!m_relayCounted) return;
    m_relayCounted = false;
    if (m_context.traffic) m_context.traffic->requestEnded();
    if (m_relayListener) m_relayListener->traffic.requestEnded();
}

bool RequestThread::clearInUseMarks() {
    bool any = false;
    for (const auto& p : workingLinks()) {
        if (p) {
            p->inUse = 0;
            any = true;
        }
    }
    return any;
}

void RequestThread::setWorkingLinks(std::vector<ProxyPtr> links) {
    std::lock_guard lock(m_linksMutex);
    upstreamSocket.workingLinks = std::move(links);
}

std::vector<ProxyPtr> RequestThread::workingLinks() const {
    std::lock_guard lock(m_linksMutex);
    return upstreamSocket.workingLinks;
}

}  // namespace orq::engine
