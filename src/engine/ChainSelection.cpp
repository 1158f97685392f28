#include "engine/ChainSelection.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "core/ChainStore.h"
#include "core/Settings.h"
#include "engine/ChainThread.h"
#include "engine/ClientProtocol.h"
#include "engine/Listener.h"
#include "engine/RequestThread.h"
#include "engine/chain/ChainLinks.h"
#include "engine/net/TunnelSocket.h"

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

namespace {

// Who the default chains are: read under the shared lock (the default found together with its
// state and links), changed under the exclusive one (the flags and the start and stop posted
// with them). A chain found default under the lock is therefore not being stopped by a
// rotation yet, and one just made default has its start posted already.
std::shared_mutex g_defaultSwitch;
// One rotation at a time: the main dispatch and failed requests rotate from many threads.
std::mutex g_rotation;

ChainPtr findDefault(const ChainStore& chains, uint8_t protocol) {
    if (protocol == kProtoSocks5Either) {
        if (ChainPtr c = chains.defaultChainFor(kProtoSocks5)) return c;
        return chains.defaultChainFor(kProtoSocks5Auth);
    }
    return protocol == kProtoNone ? nullptr : chains.defaultChainFor(protocol);
}

std::vector<ProxyPtr> linksOf(Chain& chain) {
    std::lock_guard lock(chain.mutex);
    return chain.resolvedLinks;
}

// FASTEST: the candidate with the best score (the earlier one in store order on a tie); null
// when no candidate has one.
ChainPtr fastestCandidate(EngineContext& context, const std::vector<ChainPtr>& candidates) {
    if (!context.chainScore) return nullptr;
    ChainPtr best;
    int64_t bestScore = 0;
    for (const auto& x : candidates) {
        const std::optional<int64_t> score = context.chainScore(*x);
        if (score && (!best || *score > bestScore)) {
            best = x;
            bestScore = *score;
        }
    }
    return best;
}

// The selection setting's choice among the candidates (not empty) to follow `from`.
ChainPtr chooseCandidate(EngineContext& context, const std::vector<ChainPtr>& candidates,
                         const Chain& from) {
    if (ChainPtr fastest = fastestCandidate(context, candidates)) return fastest;
    ChainPtr chosen;
    switch (static_cast<SelectionMode>(context.settings.selectionMode.load())) {
        case SelectionMode::Fastest:
            chosen = candidates.front();
            for (const auto& x : candidates)
                if (x->responseTime.load() < chosen->responseTime.load()) chosen = x;
            return chosen;
        case SelectionMode::InOrder:
            for (const auto& x : candidates)
                if (x->id == from.id + 1) chosen = x;
            if (!chosen) {
                for (const auto& x : candidates)
                    if (x->id > from.id && (!chosen || x->id < chosen->id)) chosen = x;
            }
            return chosen ? chosen : candidates.front();
        case SelectionMode::Random:
            break;
    }
    return candidates[drawIndex(context, candidates.size())];
}

}  // namespace

ChainChoice runningDefaultChain(EngineContext& context, uint8_t protocol) {
    if (!context.chains) return {};
    std::shared_lock lock(g_defaultSwitch);
    ChainPtr chain = findDefault(*context.chains, protocol);
    if (!chain) return {};
    // The start is looked at before the state: a start that is no longer pending has set it.
    const bool starting = chainStarting(*chain);
    if (!starting && chain->state.load() != kChainRunning) return {};
    // A chain being started has its links built now, as its thread would build them.
    return {chain, starting ? takeActiveLinks(context, *chain) : linksOf(*chain)};
}

ChainChoice runningChain(EngineContext& context, const ChainPtr& chain) {
    if (!chain) return {};
    std::shared_lock lock(g_defaultSwitch);
    const bool starting = chainStarting(*chain);
    if (!starting && chain->state.load() != kChainRunning) return {};
    return {chain, starting ? takeActiveLinks(context, *chain) : linksOf(*chain)};
}

ChainPtr rotateChain(EngineContext& context, const ChainPtr& c, bool afterFailure,
                     std::vector<ProxyPtr>* links) {
    if (!context.chains || !c) return c;
    std::lock_guard rotation(g_rotation);
    ChainPtr from = c;
    if (from->defaultFlag.load() == 0) {
        // Another rotation came first. Without any default left (the user changed them),
        // nothing is rotated.
        ChainPtr current = context.chains->defaultChainFor(from->type);
        if (!current || afterFailure) {
            const ChainPtr& kept = current ? current : from;
            if (links) *links = linksOf(*kept);
            return kept;
        }
        from = current;
    }
    std::vector<ChainPtr> candidates;
    for (const auto& other : context.chains->snapshot()) {
        if ((other->type & from->type) != 0 && other->defaultFlag.load() == 0 &&
            other->inUseFlag.load() != 0 && other != from)
            candidates.push_back(other);
    }
    // The links now, while the old chain still serves: drawing a random link from a long
    // list takes a while, and the request that caused the change goes to this chain at once.
    // A candidate that would start without links (every proxy bad, no random proxy to draw)
    // is passed over: made the default it would stay stopped, and its protocol's requests
    // would leave directly.
    ChainPtr chosen;
    std::vector<ProxyPtr> chosenLinks;
    while (!candidates.empty()) {
        chosen = chooseCandidate(context, candidates, *from);
        chosenLinks = takeActiveLinks(context, *chosen);
        if (!chosenLinks.empty()) break;
        candidates.erase(std::find(candidates.begin(), candidates.end(), chosen));
        chosen.reset();
    }
    if (!chosen) {
        if (links) *links = linksOf(*from);
        return from;
    }
    {
        std::unique_lock sw(g_defaultSwitch);
        // Started whatever its state says: a stop of an earlier rotation may still be on its
        // way to the chain's thread, and the start then follows it. A start of a running
        // chain changes nothing.
        startChainThread(*chosen);
        chosen->defaultFlag = 1;
        from->defaultFlag = 0;
        stopChainThread(*from);
        if (afterFailure && context.settings.clearInUseIfChainFailed.load()) from->inUseFlag = 0;
        if (links) *links = std::move(chosenLinks);
    }
    if (context.changeClock) {
        context.changeClock->requestsSinceChange = 0;
        context.changeClock->timeOfLastChange = static_cast<uint32_t>(TunnelSocket::nowMs());
    }
    return chosen;
}

bool handToAnotherChain(EngineContext& context, const ChainPtr& failed,
                        const std::shared_ptr<RequestThread>& request) {
    if (context.settings.shuttingDown() || !context.chains || !failed) return false;
    std::vector<ProxyPtr> links;
    const ChainPtr next = failed->defaultFlag.load()
                              ? rotateChain(context, failed, true, &links)
                              : context.chains->defaultChainFor(failed->type);
    if (!next) return false;
    Listener* to = chainListener(*next);
    Listener* from = chainListener(*failed);
    if (!to) return false;
    request->beginHandOver(std::move(links));
    if (!to->dispatch(request)) return false;
    to->requestList.add(request);
    request->useOneAttempt();
    request->setListener(to);
    if (from) from->requestList.remove(request.get());
    return true;
}

}  // namespace orq::engine
