#pragma once
// The "add proxies from proxy list" dialog without its window: the ordinary proxies of the
// list, narrowed by the dialog's own filter, with their row texts and sort order.

#include <cstdint>
#include <string>
#include <vector>

#include "core/Records.h"

namespace orq {
class Settings;
class ProxyStore;
}  // namespace orq

namespace orq::agent {

enum PickColumn {
    kPickColNumber = 0,
    kPickColIp,
    kPickColPort,
    kPickColSpeed,
    kPickColState,
    kPickColType,
    kPickColAnonymity,
    kPickColLocation,
    kPickColumns
};

std::vector<std::string> pickRowTexts(const Proxy& proxy, int number, int locationDisplayForm);
// Negative when a goes before b.
int comparePicked(const Proxy& a, const Proxy& b, int column, int direction);

class ProxyPickList {
public:
    // The filter starts with no IP mask, no port, the settings' faster-than default and no
    // lists; the list starts unfiltered.
    ProxyPickList(const ProxyStore& proxies, const Settings& settings);

    const ProxyFilter& filter() const { return m_filter; }
    // SET FILTER with OK: the list shows only the proxies that pass.
    void applyFilter(const ProxyFilter& filter);
    // REMOVE FILTER: no filter at all (not even the faster-than default).
    void removeFilter();
    // "REMOVE FILTER" is enabled while the filter holds any condition.
    bool filterHasConditions() const;
    // "SET FILTER" is enabled when the proxy list had ordinary proxies at open.
    bool listHadProxies() const { return m_hadProxies; }

    // The ordinary proxies to show, in store order.
    std::vector<ProxyPtr> shown() const;

private:
    const ProxyStore& m_proxies;
    ProxyFilter m_filter;
    bool m_applied = false;
    bool m_hadProxies = false;
};

}  // namespace orq::agent
