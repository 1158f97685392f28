#include "agent/ProxyPickList.h"

#include "agent/ListSortOrder.h"
#include "core/ProxyFilterMatch.h"
#include "core/ProxyStore.h"
#include "core/Settings.h"
#include "proxylist/ProxyFilterRule.h"

namespace orq::agent {

std::vector<std::string> pickRowTexts(const Proxy& p, int number, int displayForm) {
    return {std::to_string(number),         p.webUrl.empty() ? p.host : p.webUrl,
            std::to_string(p.port),         speedClass(p.responseTime),
            proxyStateText(p.state.load()), proxyTypeList(p.types),
            anonymityText(p.anonymity),     locationText(p, displayForm)};
}

int comparePicked(const Proxy& a, const Proxy& b, int column, int direction) {
    switch (column) {
        case kPickColNumber:
            return compareNumbers(uint32_t(a.id), uint32_t(b.id), direction);
        case kPickColIp:
            return compareTexts(a.host, b.host, direction);
        case kPickColPort:
            return compareNumbers(a.port, b.port, direction);
        case kPickColSpeed:
            return compareNumbers(a.responseTime, b.responseTime, direction);
        case kPickColState:
            return compareNumbers(a.state.load(), b.state.load(), direction);
        case kPickColType:
            return compareNumbers(a.types, b.types, direction);
        case kPickColAnonymity:
            return compareNumbers(a.anonymity, b.anonymity, direction);
        case kPickColLocation:
            return compareTexts(a.locationName, b.locationName, direction);
        default:
            return 0;
    }
}

ProxyPickList::ProxyPickList(const ProxyStore& proxies, const Settings& settings)
    : m_proxies(proxies) {
    m_filter.fasterThan = settings.fasterThanDefault.load();
    m_hadProxies = !shown().empty();
}

void ProxyPickList::applyFilter(const ProxyFilter& filter) {
    m_filter = filter;
    m_applied = true;
}

void ProxyPickList::removeFilter() {
    m_filter = ProxyFilter{};
    m_applied = false;
}

bool ProxyPickList::filterHasConditions() const {
    return !isFilterEmpty(m_filter);
}

std::vector<ProxyPtr> ProxyPickList::shown() const {
    std::vector<ProxyPtr> out;
    for (const ProxyPtr& p : m_proxies.snapshot()) {
        if (p->isPlaceholder()) continue;
        if (m_applied && !proxyListShows(*p, m_filter)) continue;
        out.push_back(p);
    }
    return out;
}

}  // namespace orq::agent
