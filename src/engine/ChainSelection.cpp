#include "engine/ChainSelection.h"

#include <algorithm>
#include <random>

#include "core/ChainStore.h"
#include "core/ProxyFilterMatch.h"
#include "core/ProxyStore.h"
#include "core/Settings.h"
#include "engine/ChainThread.h"
#include "engine/MainListener.h"
#include "engine/RequestThread.h"

namespace orq::engine {

namespace {

// Re-seeded from the tick count before each draw.
size_t drawIndex(size_t count) {
    std::mt19937 generator(static_cast<uint32_t>(TunnelSocket::nowMs()));
    return std::uniform_int_distribution<size_t>(0, count - 1)(generator);
}

}  // namespace

Listener* chainListener(const Chain& chain) {
    // The engine keeps every chain thread until it ends, so the listener outlives this call.
    const auto thread = chainThreadOf(chain);
    return thread ? &thread->listener() : nullptr;
}

bool chainStarting(const Chain& chain) {
    const auto thread = chainThreadOf(chain);
    return thread && thread->startPending();
}

void startChainThread(const Chain& chain) {
    if (const auto thread = chainThreadOf(chain)) thread->startListening();
}

void stopChainThread(const Chain& chain) {
    if (const auto thread = chainThreadOf(chain)) thread->stopListening();
}

ProxyPtr drawRandomProxy(EngineContext& context, const Chain& chain, const Proxy& placeholder,
                         uint16_t typeMask) {
    if (!context.proxies) return nullptr;
    std::vector<ProxyPtr> candidates;
    for (const auto& p : context.proxies->snapshot()) {
        if (p->isPlaceholder() || (p->types & typeMask) == 0 || p->state.load() != kProxyGood)
            continue;
        const bool active = std::find(chain.resolvedLinks.begin(), chain.resolvedLinks.end(), p) !=
                            chain.resolvedLinks.end();
        const bool linked =
            std::find(chain.linkIds.begin(), chain.linkIds.end(), p->id) != chain.linkIds.end();
        if (!active && !linked) candidates.push_back(p);
    }
    // The same matching rule as the proxy list's filter, plus the draw's own conditions.
    const uint32_t randomLimit = context.settings.fasterThanDefault.load();
    std::vector<ProxyPtr> kept;
    for (const auto& p : candidates) {
        if (randomDrawAccepts(*p, placeholder.filter, typeMask, randomLimit)) kept.push_back(p);
    }
    if (kept.empty()) return nullptr;
    return kept[drawIndex(kept.size())];
}

bool buildActiveLinks(EngineContext& context, Chain& chain) {
    std::lock_guard lock(chain.mutex);
    if (!chain.resolvedLinks.empty()) return true;
    if (!context.proxies) return false;
    for (size_t i = 0; i < chain.linkIds.size(); ++i) {
        const ProxyPtr p = context.proxies->findById(chain.linkIds[i]);
        if (!p) continue;
        if (!p->isPlaceholder()) {
            if (p->state.load() != kProxyBad) chain.resolvedLinks.push_back(p);
            continue;
        }
        const uint16_t mask = (i + 1 == chain.linkIds.size()) ? chain.type : 62;
        if (ProxyPtr drawn = drawRandomProxy(context, chain, *p, mask)) {
            chain.resolvedLinks.push_back(drawn);
        }
    }
    return !chain.resolvedLinks.empty();
}

ChainPtr rotateChain(EngineContext& context, const ChainPtr& c, bool afterFailure) {
    if (!context.chains || !c) return c;
    std::vector<ChainPtr> candidates;
    for (const auto& other : context.chains->snapshot()) {
        if ((other->type & c->type) != 0 && other->defaultFlag.load() == 0 &&
            other->inUseFlag.load() != 0)
            candidates.push_back(other);
    }
    if (candidates.empty()) return c;
    c->defaultFlag = 0;
    stopChainThread(*c);
    if (afterFailure && context.settings.clearInUseIfChainFailed.load()) c->inUseFlag = 0;
    ChainPtr chosen;
    switch (context.settings.selectionMode.load()) {
        case 1:
            chosen = candidates.front();
            for (const auto& x : candidates)
                if (x->responseTime.load() < chosen->responseTime.load()) chosen = x;
            break;
        case 2: {
            for (const auto& x : candidates)
                if (x->id == c->id + 1) chosen = x;
            if (!chosen) {
                for (const auto& x : candidates)
                    if (x->id > c->id && (!chosen || x->id < chosen->id)) chosen = x;
            }
            if (!chosen) chosen = candidates.front();
            break;
        }
        default:
            chosen = candidates[drawIndex(candidates.size())];
            break;
    }
    if (chosen->state.load() == kChainStopped) {
        // The links now, not when its thread gets to the start: the request that caused the
        // change is handed to this chain right away.
        buildActiveLinks(context, *chosen);
        startChainThread(*chosen);
    }
    chosen->defaultFlag = 1;
    if (context.mainListener) {
        context.mainListener->requestsSinceChange = 0;
        context.mainListener->timeOfLastChange = static_cast<uint32_t>(TunnelSocket::nowMs());
    }
    return chosen;
}

bool handToAnotherChain(EngineContext& context, const ChainPtr& failed,
                        const std::shared_ptr<RequestThread>& request) {
    if (context.settings.shuttingDown() || !context.chains || !failed) return false;
    if (failed->defaultFlag.load()) rotateChain(context, failed, true);
    const ChainPtr next = context.chains->defaultChainFor(failed->type);
    if (!next) return false;
    Listener* to = chainListener(*next);
    Listener* from = chainListener(*failed);
    if (!to) return false;
    request->beginHandOver();
    if (!to->dispatch(request)) return false;
    to->requestList.add(request);
    request->useOneAttempt();
    request->setListener(to);
    if (from) from->requestList.remove(request.get());
    return true;
}

}  // namespace orq::engine
