#include "engine/MainListenSocket.h"

#include "core/ChainStore.h"
#include "core/Messages.h"
#include "core/Settings.h"
#include "engine/ClientProtocol.h"
#include "engine/RequestThread.h"

namespace orq::engine {

CMainListenSocket::CMainListenSocket(EngineContext& context, std::shared_ptr<ListenerFields> fields)
    : CListenSocket(context, std::move(fields)) {
    timeOfLastChange = static_cast<uint32_t>(CTunnelSocket::nowMs());
}

std::string protocolOffText(const CSettings& s, uint8_t protocol) {
    switch (protocol) {
        case kProtoHttp:
            return s.runHttpServer.load() ? "" : "HTTP PROXY SERVER IS NOT RUNNING";
        case kProtoHttps:
            return s.runHttpsServer.load() ? "" : "HTTPS PROXY SERVER IS NOT RUNNING";
        case kProtoSocks4:
            return s.runSocks4Server.load() ? "" : "SOCKS4 PROXY SERVER IS NOT RUNNING";
        case kProtoSocks4a:
            return s.runSocks4aServer.load() ? "" : "SOCKS4A PROXY SERVER IS NOT RUNNING";
        case kProtoSocks5:
            return s.runSocks5Server.load() ? "" : "SOCKS5 PROXY SERVER IS NOT RUNNING";
        case kProtoSocks5Auth:
            return s.runSocks5AuthServer.load() ? ""
                                                : "SOCKS5 PROXY SERVER WITH AUTH IS NOT RUNNING";
        default:
            return "";
    }
}

bool CMainListenSocket::dispatch(const std::shared_ptr<CRequestThread>& request) {
    const CSettings& s = m_context.settings;
    if (!s.agentOn.load() || s.shuttingDown() || blocked.load()) {
        logError("ORVANDELQUISTRAM IS TURNED OFF. ALL REQUESTS ARE BLOCKED.", request.get());
        return false;
    }
    const uint8_t protocol = request->protocol.load();
    const std::string off = protocolOffText(s, protocol);
    if (!off.empty()) {
        logError(off, request.get());
        return false;
    }
    ServicePtr chain;
    if (m_context.chains) {
        if (protocol == kProtoSocks5Either) {
            chain = m_context.chains->defaultChainFor(kProtoSocks5);
            if (!chain) chain = m_context.chains->defaultChainFor(kProtoSocks5Auth);
        } else if (protocol != kProtoNone) {
            chain = m_context.chains->defaultChainFor(protocol);
        }
    }
    if (!chain || chain->state.load() != kChainRunning) {
        request->post(TM_DIRECT);
        return true;
    }
    // A request meant for a chain never leaves without it: the user chose the chain to hide
    // the way to the target. Chain tunnelling is not part of this build.
    logError("UNABLE TO INITIALIZE TUNNEL.", request.get());
    return false;
}

}  // namespace orq::engine
