#include "engine/ChainValidity.h"

#include <mutex>

#include "core/ProxyStore.h"

namespace orq::engine {

bool chainIsValid(const Chain& chain, const ProxyStore& proxies, ValiditySwitches sw) {
    std::vector<int32_t> ids;
    {
        std::lock_guard lock(chain.mutex);
        ids = chain.linkIds;
    }
    if (ids.empty()) return false;
    for (size_t i = 0; i < ids.size(); ++i) {
        if (ids[i] == 0) continue;
        const ProxyPtr p = proxies.findById(ids[i]);
        if (!p || p->isPlaceholder()) continue;
        if (sw.badProxyFails && p->state.load() == kProxyBad) return false;
        if (sw.httpOnlyNotLast && p->types == kTypeHttp && i + 2 < ids.size()) return false;
        if (sw.lastLinkServesType && i + 1 == ids.size()) {
            const bool serves =
                (p->types & chain.type) != 0 || (p->types == kTypeCgi && chain.type == kTypeHttp);
            if (!serves) return false;
        }
        if (sw.weakDefaultFails && chain.defaultFlag.load() != 0 &&
            (chain.anonymity.load() == kAnonUnknown ||
             chain.anonymity.load() == kAnonTransparent)) {
            return false;
        }
    }
    return true;
}

}  // namespace orq::engine
