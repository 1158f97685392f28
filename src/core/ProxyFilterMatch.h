#pragma once
// The one matching rule of the proxy filter, shared by the proxy list page, the "add proxies
// from list" dialog and the engine's draw for a random chain link. Pure: no I/O, no locks.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/Records.h"

namespace orq {

struct ProxyFacts;

// The list holds the name with a "," before and after.
bool filterListHas(std::string_view list, std::string_view name);
// The names of a list text, in order.
std::vector<std::string> filterListNames(std::string_view list);

// IP mask 0 or 255.255.255.255, port and faster-than limits 0, the three lists empty, no
// site condition.
bool isFilterEmpty(const ProxyFilter& filter);
// The mask (host byte order) as a dotted address.
std::string ipMaskText(uint32_t mask);

// The six conditions of the filter (anonymity, types, location, IP mask, port, faster-than).
bool proxyPassesFilter(const Proxy& proxy, const ProxyFilter& filter);
// The conditions on what the checks measured (speed, the user's site); `facts` may be null
// (nothing measured).
bool factsPassFilter(const ProxyFacts* facts, const ProxyFilter& filter);
// The engine's draw for a random link: an ordinary proxy that passes the filter, is GOOD,
// offers a type of the link's type mask, and, when the filter is empty, is not slower than
// the settings' limit for random proxies.
bool randomDrawAccepts(const Proxy& proxy, const ProxyFilter& filter, uint16_t linkTypeMask,
                       uint32_t randomFasterThanLimit);

}  // namespace orq
