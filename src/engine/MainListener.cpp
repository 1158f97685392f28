#include "engine/MainListener.h"

#include "core/ChainStore.h"
#include "core/Protocols.h"
#include "core/Settings.h"
#include "core/UiNotifier.h"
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
    // A default chain that has just been chosen (a failover, a rotation, a start) may not
    // run yet: the request goes through it all the same, or fails with it, and never leaves
    // directly from the user's own address.
    ChainChoice choice = runningDefaultChain(m_context, protocol);
    if (!choice.chain) {
        request->serveDirectly();
        return true;
    }
    if (s.autoChangeChains.load()) {
        std::lock_guard lock(m_rotationMutex);
        if (s.changeMode.load() == 1) {
            if (changeClock.requestsSinceChange.load() >= s.changeEveryRequests.load()) {
                choice.chain = rotateChain(m_context, choice.chain, false, &choice.links);
            }
            ++changeClock.requestsSinceChange;
        } else {
            const uint32_t now = static_cast<uint32_t>(TunnelSocket::nowMs());
            if (now - changeClock.timeOfLastChange.load() > s.changeEveryMinutes.load() * 60000u) {
                changeClock.timeOfLastChange = now;
                choice.chain = rotateChain(m_context, choice.chain, false, &choice.links);
            }
        }
    }
    const ChainPtr& chain = choice.chain;
    if (choice.links.empty()) return false;
    const ProxyPtr last = choice.links.back();
    if (last->kind == kKindWeb) {
        if (!request->rewriteForWebProxy(*last)) return false;
    }
    Listener* target = chainListener(*chain);
    if (!target) return false;
    // The target is parsed by the request's own thread once the chain has it (a SOCKS5
    // client is greeted then, and names are looked up there).
    request->prepareForChain(chain->type, s.chainAttempts.load(), std::move(choice.links));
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
