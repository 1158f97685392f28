#include "engine/ChainSelection.h"

#include <vector>

#include "core/ChainStore.h"
#include "core/Settings.h"
#include "engine/ChainLinks.h"
#include "engine/ChainThread.h"
#include "engine/Listener.h"
#include "engine/RequestThread.h"
#include "engine/TunnelSocket.h"

namespace orq::engine {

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
            chosen = candidates[drawRandomIndex(candidates.size())];
            break;
    }
    if (chosen->state.load() == kChainStopped) {
        // The links now, not when its thread gets to the start: the request that caused the
        // change is handed to this chain right away.
        buildActiveLinks(context, *chosen);
        startChainThread(*chosen);
    }
    chosen->defaultFlag = 1;
    if (context.changeClock) {
        context.changeClock->requestsSinceChange = 0;
        context.changeClock->timeOfLastChange = static_cast<uint32_t>(TunnelSocket::nowMs());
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
