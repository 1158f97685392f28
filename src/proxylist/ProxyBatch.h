#pragma once
// Proxies found by an import, a paste or the proxy finder, gathered before they go into the
// proxy list in one step, with the duplicate test and the size limit of the list.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/Records.h"
#include "proxylist/CountryLookup.h"

namespace orq {

// The fields of a new proxy-list entry (the id is given when it is added).
struct FoundProxy {
    std::string host = "0.0.0.0";
    uint32_t port = 0;
    uint8_t state = kProxyUnknown;
    uint8_t kind = kKindOrdinary;
    uint16_t types = 0;
    uint8_t anonymity = kAnonUnknown;
    Location location;
    std::string webUrl;
    uint8_t addBefore = 0;
    std::string addBeforeText;
    uint8_t addAfter = 0;
    std::string addAfterText;
    uint8_t removeFlag = 0;
    std::string removeText;
    std::string login;  // sealed in proxies.dat like every proxy password
    std::string password;
    bool operator==(const FoundProxy&) const = default;
};

class ProxyBatch {
public:
    // One more entry may be added while the list holds at most this many.
    static constexpr size_t kLastCountForAdding = 55555;

    // The entries of the list when the batch starts: their count, and their hosts and ports
    // for the duplicate test (a hash set, so the test stays cheap on a large list).
    void setListCount(size_t count) { m_listCount = count; }
    void addExisting(std::string_view host, uint32_t port);

    // The list (with this batch added) holds more than 55555 entries.
    bool full() const { return m_listCount + m_proxies.size() > kLastCountForAdding; }
    bool contains(std::string_view host, uint32_t port) const;
    // One of the list's entries when the batch started (not one this batch added).
    bool inList(std::string_view host, uint32_t port) const;
    void add(FoundProxy proxy);

    const std::vector<FoundProxy>& proxies() const { return m_proxies; }
    size_t size() const { return m_proxies.size(); }

private:
    static std::string key(std::string_view host, uint32_t port);

    size_t m_listCount = 0;
    std::unordered_map<std::string, bool> m_keys;  // key -> one of the list's entries
    std::vector<FoundProxy> m_proxies;
};

// The proxy list as the import and the finder see it.
class ProxyListTarget {
public:
    virtual ~ProxyListTarget() = default;
    // Fills the batch's list count and existing hosts and ports.
    virtual void prepare(ProxyBatch& batch) const = 0;
    // Appends the proxies in order, each with the next free id, while the list holds at most
    // 55555 entries; the additions are complete before any reader sees them. Returns the
    // number added.
    virtual size_t append(const std::vector<FoundProxy>& proxies) = 0;
};

// A proxy list in memory (tests, benchmarks, tools).
class MemoryProxyList : public ProxyListTarget {
public:
    void prepare(ProxyBatch& batch) const override;
    size_t append(const std::vector<FoundProxy>& proxies) override;
    std::vector<FoundProxy> entries() const;
    size_t count() const;

private:
    mutable std::mutex m_mutex;
    std::vector<FoundProxy> m_entries;
};

}  // namespace orq
