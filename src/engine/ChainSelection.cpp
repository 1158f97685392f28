#include "engine/ChainSelection.h"

#include <algorithm>
#include <random>

#include "core/ChainStore.h"
#include "core/Messages.h"
#include "core/ProxyStore.h"
#include "core/Settings.h"
#include "engine/MainListenSocket.h"
#include "engine/RequestThread.h"
#include "engine/WorkServiceThread.h"

namespace orq::engine {

namespace {

// Re-seeded from the tick count before each draw.
size_t drawIndex(size_t count) {
    std::mt19937 generator(static_cast<uint32_t>(CTunnelSocket::nowMs()));
    return std::uniform_int_distribution<size_t>(0, count - 1)(generator);
}

std::string wrapped(const std::string& names) {
    return "," + names + ",";
}

// Each of the four numbers of the pattern that is not 255 equals that part of the host text.
bool ipPatternMatches(uint32_t pattern, const std::string& host) {
    const uint32_t parts[4] = {(pattern >> 24) & 0xFF, (pattern >> 16) & 0xFF,
                               (pattern >> 8) & 0xFF, pattern & 0xFF};
    size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        const size_t dot = host.find('.', start);
        const std::string part =
            host.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (parts[i] != 255 && part != std::to_string(parts[i])) return false;
        if (dot == std::string::npos) {
            // Fewer than four parts: what is left must all be wildcards.
            for (int j = i + 1; j < 4; ++j)
                if (parts[j] != 255) return false;
            return true;
        }
        start = dot + 1;
    }
    return true;
}

}  // namespace

CListenSocket* chainListener(const CService& chain) {
    // The engine keeps every chain thread until it ends, so the listener outlives this call.
    const auto thread = chainThreadOf(chain);
    return thread ? &thread->listener() : nullptr;
}

void postToChainThread(const CService& chain, uint32_t message) {
    if (const auto thread = chainThreadOf(chain)) thread->post(message);
}

ProxyPtr drawRandomProxy(EngineContext& context, const CService& chain, const CProxy& placeholder,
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
    const CProxyFilter& f = placeholder.filter;
    const bool ipSet = f.ipMask != 0 && f.ipMask != 0xFFFFFFFFu;
    const bool noCondition = f.locations.empty() && f.anonymities.empty() && f.types.empty() &&
                             !ipSet && f.port == 0 && f.fasterThan == 0;
    const uint32_t displayForm = context.settings.locationDisplayForm.load();
    std::vector<ProxyPtr> kept;
    for (const auto& p : candidates) {
        if (noCondition && p->responseTime > context.settings.fasterThanDefault.load()) continue;
        if (!f.anonymities.empty() &&
            f.anonymities.find(wrapped(anonymityText(p->anonymity))) == std::string::npos)
            continue;
        if (!f.types.empty()) {
            const std::string types = wrapped(proxyTypeList(p->types));
            bool any = false;
            size_t start = 1;
            while (start < f.types.size()) {
                const size_t comma = f.types.find(',', start);
                const std::string name = f.types.substr(start, comma - start);
                if (!name.empty() && types.find("," + name + ",") != std::string::npos) any = true;
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
            if (!any) continue;
        }
        if (!f.locations.empty() && f.locations.find(wrapped(locationText(
                                        *p, static_cast<int>(displayForm)))) == std::string::npos)
            continue;
        if (ipSet && !ipPatternMatches(f.ipMask, p->host)) continue;
        if (f.port != 0 && f.port != p->port) continue;
        if (f.fasterThan != 0 && p->responseTime > f.fasterThan) continue;
        if (p->state.load() != kProxyGood) continue;
        kept.push_back(p);
    }
    if (kept.empty()) return nullptr;
    return kept[drawIndex(kept.size())];
}

bool buildActiveLinks(EngineContext& context, CService& chain) {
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

ServicePtr rotateChain(EngineContext& context, const ServicePtr& c, bool afterFailure) {
    if (!context.chains || !c) return c;
    std::vector<ServicePtr> candidates;
    for (const auto& other : context.chains->snapshot()) {
        if ((other->type & c->type) != 0 && other->defaultFlag.load() == 0 &&
            other->inUseFlag.load() != 0)
            candidates.push_back(other);
    }
    if (candidates.empty()) return c;
    c->defaultFlag = 0;
    postToChainThread(*c, TM_STOP);
    if (afterFailure && context.settings.clearInUseIfChainFailed.load()) c->inUseFlag = 0;
    ServicePtr chosen;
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
        postToChainThread(*chosen, TM_START);
    }
    chosen->defaultFlag = 1;
    if (context.mainListener) {
        context.mainListener->requestsSinceChange = 0;
        context.mainListener->timeOfLastChange = static_cast<uint32_t>(CTunnelSocket::nowMs());
    }
    return chosen;
}

bool handToAnotherChain(EngineContext& context, const ServicePtr& failed,
                        const std::shared_ptr<CRequestThread>& request) {
    if (context.settings.shuttingDown() || !context.chains || !failed) return false;
    if (failed->defaultFlag.load()) rotateChain(context, failed, true);
    const ServicePtr next = context.chains->defaultChainFor(failed->type);
    if (!next) return false;
    CListenSocket* to = chainListener(*next);
    CListenSocket* from = chainListener(*failed);
    if (!to) return false;
    request->mode = kModePending;
    if (!to->dispatch(request)) return false;
    to->requestList.add(request);
    if (request->retriesLeft.load() > 0) --request->retriesLeft;
    request->setListener(to);
    if (from) from->requestList.remove(request.get());
    return true;
}

}  // namespace orq::engine
