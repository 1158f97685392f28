#include "engine/MainListener.h"

#include "core/ChainStore.h"
#include "core/Protocols.h"
#include "core/Settings.h"
#include "core/UiNotifier.h"
#include "engine/ChainFailover.h"
#include "engine/ClientProtocol.h"
#include "engine/RequestErrors.h"
#include "engine/RequestThread.h"
#include "engine/net/ThreadLoop.h"
#include "routing/RouteChoice.h"
#include "routing/RuleBook.h"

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

MainListener::RuleRoute MainListener::routeByRules(const routing::RuleSet& rules,
                                                   const std::shared_ptr<RequestThread>& request,
                                                   ChainChoice& choice) {
    const Settings& s = m_context.settings;
    const uint8_t protocol = request->protocol();
    routing::RuleTarget target;
    // Names are looked up for address rules only when the user asked for it, and never while
    // names go by name to the chain's last proxy: this machine's resolver would learn them.
    const bool resolve =
        rules.needsAddress() && s.resolveNamesForRules.load() && !s.resolveNamesThroughChain.load();
    if (rules.needsTarget() && !request->readRuleTarget(target, resolve)) return RuleRoute::Default;
    target.protocolBit =
        protocol == kProtoSocks5Either ? uint16_t(kProtoSocks5) : uint16_t(protocol);
    const uint8_t types =
        protocol == kProtoSocks5Either ? uint8_t(kProtoSocks5 | kProtoSocks5Auth) : protocol;
    const routing::RouteChoice route =
        routing::chooseRoute(rules, target, *m_context.chains, types);
    if (!route.rule) return RuleRoute::Default;
    rules.countHit(*route.rule);
    request->setRoutingRule(route.ruleText);
    switch (route.action) {
        case routing::ActionKind::Default:
            return RuleRoute::Default;
        case routing::ActionKind::Direct:
            return RuleRoute::Direct;
        case routing::ActionKind::Block:
            request->refuseByRule(route.ruleText);
            return RuleRoute::Refused;
        case routing::ActionKind::Chain:
            break;
    }
    choice = runningChain(m_context, route.chain);
    if (choice.chain) return RuleRoute::Chain;
    // The rule's chain does not run: as a failed chain, the request goes to the protocol's
    // default chain when the settings say select another, or all requests are blocked when
    // they say so; it never leaves directly instead.
    logError("PROXY CHAIN " + route.chain->name + " OF THE RULE IS STOPPED.", request.get());
    if (s.selectAnotherChainIfFailed.load()) {
        choice = runningDefaultChain(m_context, protocol);
        if (choice.chain) return RuleRoute::Chain;
    } else if (s.blockRequestsIfChainFailed.load() && m_context.failover) {
        m_context.failover->blockAllRequests(*route.chain);
    }
    return RuleRoute::Refused;
}

bool MainListener::dispatch(const std::shared_ptr<RequestThread>& request) {
    const Settings& s = m_context.settings;
    if (!s.agentOn.load() || s.shuttingDown() || blocked.load()) {
        logError(request_error::kAllRequestsBlocked, request.get());
        return false;
    }
    const uint8_t protocol = request->protocol();
    const std::string off = protocolOffText(s, protocol);
    if (!off.empty()) {
        logError(off, request.get());
        return false;
    }
    ChainChoice choice;
    bool fromRule = false;
    if (const auto rules = m_context.rules ? m_context.rules->current() : nullptr;
        rules && !rules->empty()) {
        switch (routeByRules(*rules, request, choice)) {
            case RuleRoute::Direct:
                request->serveDirectly();
                return true;
            case RuleRoute::Refused:
                return false;
            case RuleRoute::Chain:
                fromRule = true;
                break;
            case RuleRoute::Default:
                break;
        }
    }
    if (!fromRule) {
        // A default chain that has just been chosen (a failover, a rotation, a start) may not
        // run yet: the request goes through it all the same, or fails with it, and never
        // leaves directly from the user's own address.
        choice = runningDefaultChain(m_context, protocol);
        if (!choice.chain) {
            request->serveDirectly();
            return true;
        }
    }
    // The automatic change is that of the default chains; a rule's chain is its own.
    if (!fromRule && s.autoChangeChains.load()) {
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
