#include "engine/MainListener.h"

#include "core/ChainStore.h"
#include "core/Protocols.h"
#include "core/Settings.h"
#include "core/UiNotifier.h"
#include "engine/ChainLinks.h"
#include "engine/ClientProtocol.h"
#include "engine/RequestThread.h"
#include "engine/ThreadLoop.h"

namespace orq::engine {

MainListener::MainListener(EngineContext& context, std::shared_ptr<ListenerFields> fields)
    : Listener(context, std::move(fields)) {
    changeClock.timeOfLastChange = static_cast<uint32_t>(TunnelSocket::nowMs());
}

std::string protocolOffText(const Settings& s, uint8_t protocol) {
    // A client offering both SOCKS5 methods is tested against no switch.
    const ProtocolInfo* p = protocolOf(protocol);
    return p && !(s.*p->serverSwitch).load() ? p->offText : "";
}

bool MainListener::dispatch(const std::shared_ptr<RequestThread>& request) {
    const Settings& s = m_context.settings;
    if (!s.agentOn.load() || s.shuttingDown() || blocked.load()) {
        logError("ORVANDELQUISTRAM IS TURNED OFF. ALL REQUESTS ARE BLOCKED.", request.get());
        return false;
    }
    const uint8_t protocol = request->protocol();
    const std::string off = protocolOffText(s, protocol);
    if (!off.empty()) {
        logError(off, request.get());
        return false;
    }
    ChainPtr chain;
    if (m_context.chains) {
        if (protocol == kProtoSocks5Either) {
            chain = m_context.chains->defaultChainFor(kProtoSocks5);
            if (!chain) chain = m_context.chains->defaultChainFor(kProtoSocks5Auth);
        } else if (protocol != kProtoNone) {
            chain = m_context.chains->defaultChainFor(protocol);
        }
    }
    // A default chain that has just been chosen (a failover, a rotation, a start) may not
    // run yet: the request goes through it all the same, or fails with it, and never leaves
    // directly from the user's own address. The start is looked at before the state: a start
    // that is no longer pending has set the state.
    const bool starting = chain && chainStarting(*chain);
    if (!chain || (chain->state.load() != kChainRunning && !starting)) {
        request->serveDirectly();
        return true;
    }
    // Its links are built now, as its thread would build them at the start.
    if (starting) buildActiveLinks(m_context, *chain);
    if (s.autoChangeChains.load()) {
        std::lock_guard lock(m_rotationMutex);
        if (s.changeMode.load() == 1) {
            if (changeClock.requestsSinceChange.load() >= s.changeEveryRequests.load()) {
                chain = rotateChain(m_context, chain, false);
            }
            ++changeClock.requestsSinceChange;
        } else {
            const uint32_t now = static_cast<uint32_t>(TunnelSocket::nowMs());
            if (now - changeClock.timeOfLastChange.load() > s.changeEveryMinutes.load() * 60000u) {
                changeClock.timeOfLastChange = now;
                chain = rotateChain(m_context, chain, false);
            }
        }
    }
    ProxyPtr last;
    {
        std::lock_guard lock(chain->mutex);
        if (chain->resolvedLinks.empty()) return false;
        last = chain->resolvedLinks.back();
    }
    if (last->kind == kKindWeb) {
        if (!request->rewriteForWebProxy(*last)) return false;
    }
    Listener* target = chainListener(*chain);
    if (!target) return false;
    // The target is parsed by the request's own thread once the chain has it (a SOCKS5
    // client is greeted then, and names are looked up there).
    request->prepareForChain(chain->type, s.chainAttempts.load());
    request->setListener(target);
    target->requestList.add(request);
    // Out of this listener's list before the request's thread goes on with it. The chain's
    // dispatch only checks the protocol and wakes the request, so it is called from here
    // rather than through the chain's thread: one thread hand-off less per request.
    endRequest(*request, false);
    if (!target->dispatch(request)) target->endRequest(request, true);
    return true;
}

}  // namespace orq::engine
