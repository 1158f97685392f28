// What the client asks for: the target of its first message, as the route, the rules and the
// direct connection read it.

#include "core/Settings.h"
#include "engine/ClientProtocol.h"
#include "engine/PacFileReply.h"
#include "engine/RequestThread.h"
#include "engine/net/Resolve.h"
#include "engine/net/SocketAddress.h"

namespace orq::engine {

bool RequestThread::readTarget(ParsedTarget& t) {
    const std::string_view first = requestBuffer.view();
    switch (m_protocol.load()) {
        case kProtoHttp:
            if (!parseHttpTarget(first, t)) return false;
            urlHost = t.urlHost;
            return true;
        case kProtoHttps:
            return parseConnectTarget(first, t);
        case kProtoSocks4:
            return parseSocks4Target(first, t);
        case kProtoSocks4a:
            return parseSocks4aTarget(first, t);
        case kProtoSocks5:
        case kProtoSocks5Auth:
        case kProtoSocks5Either: {
            if (!readSocks5Request()) return false;
            if (const uint8_t refusal = socks5RequestRefusal(socksBuffer.view())) {
                setFailureDetail(FailureCause::General, 0, refusal);
                return false;
            }
            if (!parseSocks5Request(socksBuffer.view(), t)) return false;
            // What a chain forwards to its last proxy is the client's CONNECT request.
            requestBuffer.clear();
            requestBuffer.append(socksBuffer.data(), socksBuffer.length());
            return true;
        }
        default:
            return false;
    }
}

bool RequestThread::readRuleTarget(routing::RuleTarget& out, bool resolve) {
    if (m_context.settings.shuttingDown()) return false;
    ParsedTarget t;
    if (!readTarget(t)) return false;
    targetText = t.text;
    out.port = uint16_t(t.port);
    out.protocolBit =
        clientProtocol == kProtoSocks5Either ? uint16_t(kProtoSocks5) : uint16_t(clientProtocol);
    if (auto address = routing::IpAddress::parse(t.host)) {
        out.address = address;
        return true;
    }
    out.name = routing::normaliseName(t.host);
    if (resolve) {
        const std::vector<SocketAddress> addresses = resolveAddresses(t.host, t.port);
        if (!addresses.empty())
            out.address = routing::IpAddress::parse(addresses.front().hostText());
    }
    return true;
}

void RequestThread::answerPacFileRequest() {
    const std::string reply = pacFileReply(m_context.rules, clientSocket.fd());
    m_answered = true;
    clientSocket.send(reply.data(), int(reply.size()));
    endWithQuit();
}

void RequestThread::refuseByRule(const std::string& ruleText) {
    logError("BLOCKED BY RULE: " + ruleText);
    setFailureDetail(FailureCause::General, 403, 0x02);
}

bool RequestThread::parseTarget(bool chained) {
    if (m_context.settings.shuttingDown()) return false;
    targetText.clear();
    targetHost.clear();
    targetPort = 0;
    targetAddresses.clear();
    ParsedTarget t;
    const bool ok = readTarget(t);
    if (!ok) return false;
    targetText = t.text;
    // The chain's last proxy is sent the name and looks it up: this machine's resolver never
    // learns where the user goes.
    if (chained && m_context.settings.resolveNamesThroughChain.load()) {
        if (!isPlausibleHostName(t.host)) return false;
        targetHost = t.host;
        targetPort = t.port;
        return true;
    }
    // Every address is kept for the connection (see connectDirect); the first is shown
    // until another answers first.
    targetAddresses = resolveAddresses(t.host, t.port);
    if (targetAddresses.empty()) {
        setFailureDetail(FailureCause::HostUnreachable);
        return false;
    }
    targetHost = targetAddresses.front().hostText();
    targetPort = t.port;
    return true;
}

}  // namespace orq::engine
