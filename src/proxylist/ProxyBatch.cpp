#include "proxylist/ProxyBatch.h"

namespace orq {

std::string ProxyBatch::key(std::string_view host, uint32_t port) {
    std::string k(host);
    k += '\n';  // never part of a host text
    k += std::to_string(port);
    return k;
}

void ProxyBatch::addExisting(std::string_view host, uint32_t port) {
    m_keys[key(host, port)] = true;
}

bool ProxyBatch::contains(std::string_view host, uint32_t port) const {
    return m_keys.count(key(host, port)) != 0;
}

bool ProxyBatch::inList(std::string_view host, uint32_t port) const {
    auto it = m_keys.find(key(host, port));
    return it != m_keys.end() && it->second;
}

void ProxyBatch::add(FoundProxy proxy) {
    m_keys.emplace(key(proxy.host, proxy.port), false);
    m_proxies.push_back(std::move(proxy));
}

void MemoryProxyList::prepare(ProxyBatch& batch) const {
    std::lock_guard lock(m_mutex);
    batch.setListCount(m_entries.size());
    for (const auto& p : m_entries) batch.addExisting(p.host, p.port);
}

size_t MemoryProxyList::append(const std::vector<FoundProxy>& proxies) {
    std::lock_guard lock(m_mutex);
    size_t added = 0;
    for (const auto& p : proxies) {
        if (m_entries.size() > ProxyBatch::kLastCountForAdding) break;
        m_entries.push_back(p);
        ++added;
    }
    return added;
}

std::vector<FoundProxy> MemoryProxyList::entries() const {
    std::lock_guard lock(m_mutex);
    return m_entries;
}

size_t MemoryProxyList::count() const {
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

}  // namespace orq
