#include "engine/chain/ChainLinks.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <random>
#include <vector>

#include "core/ProxyFactsStore.h"
#include "core/ProxyFilterMatch.h"
#include "core/ProxyStore.h"
#include "core/Settings.h"
#include "engine/net/TunnelSocket.h"

namespace orq::engine {

size_t drawRandomIndex(size_t count) {
    // Re-seeded from the tick count before each draw.
    std::mt19937 generator(static_cast<uint32_t>(TunnelSocket::nowMs()));
    return std::uniform_int_distribution<size_t>(0, count - 1)(generator);
}

size_t drawIndex(const EngineContext& context, size_t count) {
    return context.drawIndex ? context.drawIndex(count) % count : drawRandomIndex(count);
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
    const bool measured = placeholder.filter.fasterThanKiBs > 0 || placeholder.filter.siteOkOnly;
    std::vector<ProxyPtr> kept;
    for (const auto& p : candidates) {
        if (!randomDrawAccepts(*p, placeholder.filter, typeMask, randomLimit)) continue;
        if (measured) {
            const std::optional<ProxyFacts> facts =
                context.facts ? context.facts->facts(factsKey(p->host, p->port)) : std::nullopt;
            if (!factsPassFilter(facts ? &*facts : nullptr, placeholder.filter)) continue;
        }
        kept.push_back(p);
    }
    if (kept.empty()) return nullptr;
    return kept[drawIndex(context, kept.size())];
}

namespace {

// Under the chain's lock.
bool buildLocked(EngineContext& context, Chain& chain) {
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

}  // namespace

bool buildActiveLinks(EngineContext& context, Chain& chain) {
    std::lock_guard lock(chain.mutex);
    return buildLocked(context, chain);
}

std::vector<ProxyPtr> takeActiveLinks(EngineContext& context, Chain& chain) {
    std::lock_guard lock(chain.mutex);
    buildLocked(context, chain);
    return chain.resolvedLinks;
}

}  // namespace orq::engine
