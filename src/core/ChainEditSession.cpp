#include "core/ChainEditSession.h"

#include <algorithm>
#include <mutex>

#include "core/ChainStore.h"
#include "core/ProxyStore.h"

namespace orq {

std::vector<std::string> linkRowTexts(const Proxy& p, int number, int displayForm) {
    if (p.isPlaceholder()) {
        std::vector<std::string> t(8, "RANDOM");
        t[0] = std::to_string(number);
        return t;
    }
    return {std::to_string(number),       p.webUrl.empty() ? p.host : p.webUrl,
            std::to_string(p.port),       proxyStateText(p.state.load()),
            proxyTypeList(p.types),       anonymityText(p.anonymity),
            locationText(p, displayForm), std::to_string(p.responseTime)};
}

ChainEditSession::ChainEditSession(ChainStore& chains, ProxyStore& proxies, ChainPtr chain)
    : m_chains(chains), m_proxies(proxies), m_chain(std::move(chain)) {
    std::vector<int32_t> ids;
    {
        std::lock_guard lock(m_chain->mutex);
        ids = m_chain->linkIds;
    }
    for (int32_t id : ids)
        if (ProxyPtr p = m_proxies.findById(id)) m_links.push_back(std::move(p));
    m_openedPort = m_chain->port.load();
}

ChainFields ChainEditSession::openedFields() const {
    ChainFields f;
    f.name = m_chain->name;
    f.port = m_openedPort;
    f.type = chainTypeBit(chainTypeIndex(m_chain->type));
    f.isDefault = m_chain->defaultFlag.load() != 0;
    return f;
}

std::vector<ProxyPtr> ChainEditSession::rows() const {
    std::vector<ProxyPtr> out;
    for (const ProxyPtr& p : m_links)
        if (p->randomLinkMarker != kMarkerRemoved) out.push_back(p);
    return out;
}

int ChainEditSession::workingIndexOfRow(int row) const {
    if (row < 0) return -1;
    int shown = -1;
    for (size_t i = 0; i < m_links.size(); ++i) {
        if (m_links[i]->randomLinkMarker == kMarkerRemoved) continue;
        if (++shown == row) return static_cast<int>(i);
    }
    return -1;
}

std::vector<ProxyPtr> ChainEditSession::addProxies(const std::vector<ProxyPtr>& proxies) {
    std::vector<ProxyPtr> refused;
    for (const ProxyPtr& p : proxies) {
        if (!p) continue;
        if (p->types == 0) {
            refused.push_back(p);
            continue;
        }
        m_links.push_back(p);
        m_modified = true;
    }
    return refused;
}

ProxyPtr ChainEditSession::addRandom(const ProxyFilter& filter) {
    Proxy placeholder;
    placeholder.randomLinkMarker = kMarkerEdited;
    placeholder.filter = filter;
    ProxyPtr p = m_proxies.addNew(placeholder);
    m_links.push_back(p);
    m_modified = true;
    return p;
}

bool ChainEditSession::isRandomRow(int row) const {
    const int i = workingIndexOfRow(row);
    return i >= 0 && m_links[i]->isPlaceholder();
}

ProxyFilter ChainEditSession::randomFilter(int row) const {
    const int i = workingIndexOfRow(row);
    if (i < 0) return {};
    ProxyFilter f;
    m_proxies.withLock([&] { f = m_links[i]->filter; });
    return f;
}

void ChainEditSession::setRandomFilter(int row, const ProxyFilter& filter) {
    const int i = workingIndexOfRow(row);
    if (i < 0 || !m_links[i]->isPlaceholder()) return;
    const ProxyPtr& p = m_links[i];
    const bool known = std::any_of(m_originalFilters.begin(), m_originalFilters.end(),
                                   [&](const auto& e) { return e.first == p; });
    m_proxies.withLock([&] {
        if (!known && p->randomLinkMarker == kMarkerPlaceholder)
            m_originalFilters.emplace_back(p, p->filter);
        p->filter = filter;
    });
}

void ChainEditSession::removeRows(std::vector<int> rows) {
    std::vector<int> indices;
    for (int row : rows)
        if (const int i = workingIndexOfRow(row); i >= 0) indices.push_back(i);
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    // From the back, so the indices ahead stay valid.
    for (auto it = indices.rbegin(); it != indices.rend(); ++it) {
        const ProxyPtr& p = m_links[*it];
        if (p->isPlaceholder()) {
            // A placeholder made here was never stored: it goes at once.
            if (p->randomLinkMarker == kMarkerEdited) {
                m_proxies.deleteEntry(p);
                m_links.erase(m_links.begin() + *it);
            } else {
                p->randomLinkMarker = kMarkerRemoved;
            }
        } else {
            m_links.erase(m_links.begin() + *it);
        }
        m_modified = true;
    }
}

void ChainEditSession::move(std::vector<int> rows, bool up) {
    std::vector<int> indices;
    for (int row : rows)
        if (const int i = workingIndexOfRow(row); i >= 0) indices.push_back(i);
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    if (indices.empty()) return;
    // The block goes one place before its first or after its last link.
    const int anchor = up ? indices.front() : indices.back();
    int target = up ? std::max(anchor - 1, 0) : anchor + 1;
    std::vector<ProxyPtr> moved;
    for (int i : indices) moved.push_back(m_links[i]);
    for (auto it = indices.rbegin(); it != indices.rend(); ++it)
        m_links.erase(m_links.begin() + *it);
    // Indices before the target shift down by the links taken out ahead of it.
    if (!up) {
        target -= static_cast<int>(indices.size());
        target += 1;
    }
    target = std::clamp(target, 0, static_cast<int>(m_links.size()));
    m_links.insert(m_links.begin() + target, moved.begin(), moved.end());
}

void ChainEditSession::moveUp(const std::vector<int>& rows) {
    move(rows, true);
}

void ChainEditSession::moveDown(const std::vector<int>& rows) {
    move(rows, false);
}

CompositionError ChainEditSession::check(const ChainFields& fields) const {
    CompositionInput in;
    in.port = fields.port;
    in.openedPort = m_openedPort;
    const auto main = m_chains.mainListener();
    in.mainPort = main ? main->port.load() : 0;
    for (const ChainPtr& c : m_chains.snapshot())
        if (c->port.load() == fields.port) in.portUsedByChain = true;
    in.chainType = fields.type;
    for (const ProxyPtr& p : m_links) {
        // Removed placeholders go on OK: the rules judge the chain as it will be stored.
        if (p->randomLinkMarker == kMarkerRemoved) continue;
        ComposedLink link;
        link.fixed = !p->isPlaceholder() && m_proxies.findById(p->id) == p;
        link.types = p->types;
        in.links.push_back(link);
    }
    return checkComposition(in);
}

ChainPtr ChainEditSession::otherDefault(uint8_t type) const {
    ChainPtr other = m_chains.defaultChainFor(type);
    return other == m_chain ? nullptr : other;
}

void ChainEditSession::commit(const ChainFields& fields) {
    if (m_closed) return;
    m_closed = true;
    std::vector<int32_t> ids;
    for (const ProxyPtr& p : m_links) {
        if (p->randomLinkMarker == kMarkerRemoved) {
            m_proxies.deleteEntry(p);
            continue;
        }
        if (p->randomLinkMarker == kMarkerEdited) p->randomLinkMarker = kMarkerPlaceholder;
        // A proxy deleted from the list meanwhile is not stored.
        if (m_proxies.findById(p->id) == p) ids.push_back(p->id);
    }
    Chain& c = *m_chain;
    {
        std::lock_guard lock(c.mutex);
        c.linkIds = std::move(ids);
    }
    if (m_modified) {
        c.anonymity = kAnonUnknown;
        c.responseTime = 0;
    }
    c.name = fields.name;
    c.port = fields.port;
    c.type = fields.type;
    c.defaultFlag = fields.isDefault ? 1 : 0;
}

void ChainEditSession::cancel() {
    if (m_closed) return;
    m_closed = true;
    for (const ProxyPtr& p : m_links) {
        if (p->randomLinkMarker == kMarkerEdited) m_proxies.deleteEntry(p);
        if (p->randomLinkMarker == kMarkerRemoved) p->randomLinkMarker = kMarkerPlaceholder;
    }
    m_proxies.withLock([&] {
        for (const auto& [p, filter] : m_originalFilters) p->filter = filter;
    });
}

}  // namespace orq
