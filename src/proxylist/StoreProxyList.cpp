#include "proxylist/StoreProxyList.h"

#include "core/ProxyStore.h"

namespace orq {

void StoreProxyList::prepare(ProxyBatch& batch) const {
    // A snapshot, so the store's lock is not held while the keys are hashed.
    std::vector<ProxyPtr> entries = m_store.snapshot();
    batch.setListCount(entries.size());
    for (const auto& p : entries) batch.addExisting(p->host, p->port);
}

size_t StoreProxyList::append(const std::vector<FoundProxy>& proxies) {
    if (proxies.empty()) return 0;
    std::vector<Proxy> entries;
    entries.reserve(proxies.size());
    for (const FoundProxy& f : proxies) {
        Proxy& p = entries.emplace_back();
        p.host = f.host;
        p.port = f.port;
        p.state = f.state;
        p.kind = f.kind;
        p.types = f.types;
        p.anonymity = f.anonymity;
        p.locationCode2 = f.location.code2;
        p.locationCode3 = f.location.code3;
        p.locationName = f.location.name;
        p.webUrl = f.webUrl;
        p.addBefore = f.addBefore;
        p.addBeforeText = f.addBeforeText;
        p.addAfter = f.addAfter;
        p.addAfterText = f.addAfterText;
        p.removeFlag = f.removeFlag;
        p.removeText = f.removeText;
        p.login = f.login;
        p.password = f.password;
    }
    return m_store.addAllIfRoom(entries);
}

}  // namespace orq
