#include "checking/ActiveLinks.h"

#include <algorithm>
#include <chrono>
#include <random>

#include "core/ProxyStore.h"
#include "core/Settings.h"

namespace orq::checking {

namespace {

std::string wrapped(const std::string& text) {
    return "," + text + ",";
}

size_t tickDraw(size_t n) {
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch();
    std::minstd_rand generator(static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(ticks).count()));
    return static_cast<size_t>(generator()) % n;
}

// "255" in the pattern matches any number; every other part must equal the host's part.
bool ipMatches(uint32_t pattern, const std::string& host) {
    const uint32_t parts[4] = {pattern >> 24, (pattern >> 16) & 255, (pattern >> 8) & 255,
                               pattern & 255};
    size_t from = 0;
    for (int i = 0; i < 4; ++i) {
        const size_t dot = i < 3 ? host.find('.', from) : host.size();
        if (dot == std::string::npos) return false;
        const std::string part = host.substr(from, dot - from);
        if (parts[i] != 255 && part != std::to_string(parts[i])) return false;
        from = dot + 1;
    }
    return true;
}

}  // namespace

bool passesLinkFilter(const CProxy& candidate, const CProxyFilter& filter,
                      const CSettings& settings) {
    const bool ipSet = filter.ipMask != 0 && filter.ipMask != 0xFFFFFFFFu;
    const bool noCondition = filter.locations.empty() && filter.anonymities.empty() &&
                             filter.types.empty() && !ipSet && filter.port == 0 &&
                             filter.fasterThan == 0;
    if (noCondition && candidate.responseTime > settings.fasterThanDefault.load()) return false;
    if (!filter.anonymities.empty() &&
        filter.anonymities.find(wrapped(anonymityText(candidate.anonymity))) == std::string::npos) {
        return false;
    }
    if (!filter.types.empty()) {
        const std::string names = wrapped(proxyTypeList(candidate.types));
        bool any = false;
        size_t from = 0;
        while (from < filter.types.size()) {
            size_t comma = filter.types.find(',', from);
            if (comma == std::string::npos) comma = filter.types.size();
            const std::string name = filter.types.substr(from, comma - from);
            if (!name.empty() && names.find(wrapped(name)) != std::string::npos) any = true;
            from = comma + 1;
        }
        if (!any) return false;
    }
    if (!filter.locations.empty() &&
        filter.locations.find(wrapped(
            locationText(candidate, static_cast<int>(settings.locationDisplayForm.load())))) ==
            std::string::npos) {
        return false;
    }
    if (ipSet && !ipMatches(filter.ipMask, candidate.host)) return false;
    if (filter.port != 0 && filter.port != candidate.port) return false;
    if (filter.fasterThan != 0 && candidate.responseTime > filter.fasterThan) return false;
    return candidate.state.load() == kProxyGood;
}

ProxyPtr drawRandomProxy(const CService& chain, const CProxy& placeholder, uint16_t typeMask,
                         const ProxyStore& store, const CSettings& settings,
                         const IndexDraw& draw) {
    std::vector<ProxyPtr> candidates;
    for (const ProxyPtr& p : store.snapshot()) {
        if (p->isPlaceholder() || !(p->types & typeMask) || p->state.load() != kProxyGood) continue;
        if (std::find(chain.resolvedLinks.begin(), chain.resolvedLinks.end(), p) !=
            chain.resolvedLinks.end()) {
            continue;
        }
        if (std::find(chain.linkIds.begin(), chain.linkIds.end(), p->id) != chain.linkIds.end()) {
            continue;
        }
        if (passesLinkFilter(*p, placeholder.filter, settings)) candidates.push_back(p);
    }
    if (candidates.empty()) return nullptr;
    const size_t index = (draw ? draw(candidates.size()) : tickDraw(candidates.size()));
    return candidates[index % candidates.size()];
}

bool buildActiveLinks(CService& chain, const ProxyStore& store, const CSettings& settings,
                      const IndexDraw& draw) {
    std::lock_guard lock(chain.mutex);
    if (!chain.resolvedLinks.empty()) return true;
    for (size_t i = 0; i < chain.linkIds.size(); ++i) {
        const ProxyPtr entry = store.findById(chain.linkIds[i]);
        if (!entry) continue;
        if (entry->isPlaceholder()) {
            const uint16_t mask = i + 1 == chain.linkIds.size()
                                      ? chain.type
                                      : uint16_t(kTypeHttps | kTypeSocks4 | kTypeSocks4a |
                                                 kTypeSocks5 | kTypeSocks5Auth);
            if (ProxyPtr drawn = drawRandomProxy(chain, *entry, mask, store, settings, draw)) {
                chain.resolvedLinks.push_back(std::move(drawn));
            }
        } else if (entry->state.load() != kProxyBad) {
            chain.resolvedLinks.push_back(entry);
        }
    }
    return !chain.resolvedLinks.empty();
}

}  // namespace orq::checking
