#pragma once
// The proxy filter as the proxy list shows it: the text form of its three lists and the
// port field; the matching rule itself (shared with the engine's random draw) is in
// core/ProxyFilterMatch.h.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/ProxyFilterMatch.h"
#include "core/Records.h"

namespace orq {

inline constexpr const char* kFilterAnonymityNames[4] = {"TRANSPARENT", "ANONYMOUS",
                                                         "HIGH ANONYMOUS", "UNKNOWN"};

// "," then every ticked name followed by ","; empty when nothing is ticked.
std::string filterListText(const std::vector<std::string>& tickedNames);

// The port field losing the focus.
uint32_t clampFilterPort(int64_t port);

// What the proxy list page and the "add from list" dialog show: ordinary proxies (no random-
// link marker) that pass the filter, whatever their state.
bool proxyListShows(const Proxy& proxy, const ProxyFilter& filter);

}  // namespace orq
