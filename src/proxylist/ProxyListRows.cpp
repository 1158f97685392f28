#include "proxylist/ProxyListRows.h"

#include <algorithm>
#include <cctype>
#include <numeric>

#include "core/ProxyFactsStore.h"
#include "proxylist/ProxyFilterRule.h"

namespace orq {

CheckedFields CheckedFields::of(const Proxy& proxy) {
    return {proxy.responseTime,  proxy.types,         proxy.anonymity,
            proxy.locationCode2, proxy.locationCode3, proxy.locationName};
}

CheckedFields ProxyListRows::fieldsOf(const Proxy& proxy) const {
    const auto it = m_frozen.find(&proxy);
    return it != m_frozen.end() ? it->second.second : CheckedFields::of(proxy);
}

std::string ProxyListRows::locationShown(const CheckedFields& fields) const {
    if (m_displayForm == 1) return fields.locationCode2;
    if (m_displayForm == 2) return fields.locationCode3;
    std::string name = fields.locationName;
    for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

ProxyFacts ProxyListRows::factsOf(const Proxy& proxy) const {
    // Nothing measured (the options off): no look-up per row.
    if (!m_facts || m_facts->size() == 0) return {};
    return m_facts->facts(factsKey(proxy.host, proxy.port)).value_or(ProxyFacts{});
}

std::string ProxyListRows::tooltip(int index) const {
    const ProxyRow& r = m_rows[size_t(index)];
    return factsTooltip(*r.proxy, r.facts);
}

int ProxyListRows::fill(const std::vector<ProxyPtr>& entries, const ProxyFilter& filter,
                        int32_t& currentId) {
    m_rows.clear();
    const bool anyFilter = !isFilterEmpty(filter);
    int exact = -1, above = -1, below = -1;
    for (const ProxyPtr& proxy : entries) {
        if (!proxy || proxy->isPlaceholder()) continue;
        CheckedFields fields = fieldsOf(*proxy);
        ProxyFacts facts = factsOf(*proxy);
        if (anyFilter && !factsPassFilter(&facts, filter)) continue;
        if (anyFilter) {
            if (m_frozen.count(proxy.get())) {
                // The filter reads the fields a check writes: give it the kept ones.
                Proxy view;
                view.host = proxy->host;
                view.port = proxy->port;
                view.id = proxy->id;
                view.state = proxy->state.load();
                view.responseTime = fields.responseTime;
                view.types = fields.types;
                view.anonymity = fields.anonymity;
                view.locationCode2 = fields.locationCode2;
                if (!proxyListShows(view, filter)) continue;
            } else if (!proxyListShows(*proxy, filter)) {
                continue;
            }
        }
        const int index = int(m_rows.size());
        const int32_t id = proxy->id;
        if (id == currentId) exact = index;
        if (id > currentId && (above < 0 || id < m_rows[size_t(above)].proxy->id)) above = index;
        if (id < currentId && (below < 0 || id > m_rows[size_t(below)].proxy->id)) below = index;
        ProxyRow row;
        row.proxy = proxy;
        row.number = index + 1;
        row.location = locationShown(fields);
        row.fields = std::move(fields);
        row.facts = std::move(facts);
        m_rows.push_back(std::move(row));
    }
    reindex();
    // Nothing is picked for "no current proxy" unless a proxy really has id -1.
    int picked = exact;
    if (picked < 0 && currentId != -1) picked = above >= 0 ? above : below;
    if (picked >= 0) currentId = m_rows[size_t(picked)].proxy->id;
    return picked;
}

void ProxyListRows::sort(int column, int direction) {
    // Keys first: the state may change under a running check, and a sort needs keys that
    // hold still.
    std::vector<uint64_t> numbers(m_rows.size());
    const bool text = column == kColIp || column == kColLocation;
    for (size_t i = 0; i < m_rows.size() && !text; ++i) {
        const ProxyRow& r = m_rows[i];
        switch (column) {
            case kColNumber:
                numbers[i] = uint32_t(r.proxy->id);
                break;
            case kColPort:
                numbers[i] = r.proxy->port;
                break;
            case kColSpeed:
                numbers[i] = r.fields.responseTime;
                break;
            case kColState:
                numbers[i] = r.proxy->state.load();
                break;
            case kColTypes:
                numbers[i] = r.fields.types;
                break;
            case kColAnonymity:
                numbers[i] = r.fields.anonymity;
                break;
            case kColKiBs:
                numbers[i] = r.facts.speedKiBs;
                break;
            case kColUptime:
                // Without results below 0%.
                numbers[i] = uint64_t(r.facts.uptimePercent() + 1);
                break;
            case kColSite:
                numbers[i] = uint64_t(r.facts.site);
                break;
            default:
                numbers[i] = 0;
                break;
        }
    }
    std::vector<size_t> order(m_rows.size());
    std::iota(order.begin(), order.end(), size_t(0));
    auto compare = [&](size_t a, size_t b) -> int {
        if (text) {
            const std::string& ta =
                column == kColIp ? m_rows[a].proxy->host : m_rows[a].fields.locationName;
            const std::string& tb =
                column == kColIp ? m_rows[b].proxy->host : m_rows[b].fields.locationName;
            const int c = tb.compare(ta);
            return (c < 0 ? -1 : c > 0 ? 1 : 0) * direction;
        }
        if (numbers[a] < numbers[b]) return -direction;
        if (numbers[a] > numbers[b]) return direction;
        return 0;
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return compare(a, b) < 0; });
    std::vector<ProxyRow> sorted;
    sorted.reserve(m_rows.size());
    for (size_t i : order) sorted.push_back(std::move(m_rows[i]));
    m_rows = std::move(sorted);
    reindex();
}

void ProxyListRows::reindex() {
    m_index.clear();
    m_index.reserve(m_rows.size());
    for (size_t i = 0; i < m_rows.size(); ++i) m_index.emplace(m_rows[i].proxy.get(), i);
}

int ProxyListRows::rowOf(const Proxy* proxy) const {
    const auto it = m_index.find(proxy);
    return it == m_index.end() ? -1 : int(it->second);
}

std::string ProxyListRows::cellText(int index, int column) const {
    const ProxyRow& r = m_rows[size_t(index)];
    switch (column) {
        case kColNumber:
            return std::to_string(r.number);
        case kColIp:
            return r.proxy->webUrl.empty() ? r.proxy->host : r.proxy->webUrl;
        case kColPort:
            return std::to_string(r.proxy->port);
        case kColSpeed:
            return speedClass(r.fields.responseTime);
        case kColState:
            return proxyStateText(r.checking ? uint8_t(kProxyChecking) : r.proxy->state.load());
        case kColTypes:
            return proxyTypeList(r.fields.types);
        case kColAnonymity:
            return anonymityText(r.fields.anonymity);
        case kColLocation:
            return r.location;
        case kColKiBs:
            return r.facts.speedKiBs > 0 ? std::to_string(r.facts.speedKiBs) : std::string();
        case kColUptime:
            return uptimeText(r.facts);
        case kColSite:
            return siteResultText(r.facts.site, r.facts.siteStatus);
        default:
            return {};
    }
}

void ProxyListRows::freeze(const std::vector<ProxyPtr>& proxies) {
    for (const ProxyPtr& p : proxies)
        if (p) m_frozen.emplace(p.get(), std::make_pair(p, CheckedFields::of(*p)));
}

int ProxyListRows::markChecking(const Proxy* proxy) {
    const int index = rowOf(proxy);
    if (index >= 0) m_rows[size_t(index)].checking = true;
    return index;
}

int ProxyListRows::thaw(const Proxy* proxy) {
    m_frozen.erase(proxy);
    const int index = rowOf(proxy);
    if (index < 0) return -1;
    ProxyRow& r = m_rows[size_t(index)];
    r.checking = false;
    r.fields = CheckedFields::of(*r.proxy);
    r.location = locationShown(r.fields);
    r.facts = factsOf(*r.proxy);
    return index;
}

}  // namespace orq
