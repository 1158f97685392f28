#include "proxylist/ProxyFilterRule.h"

namespace orq {

std::string filterListText(const std::vector<std::string>& tickedNames) {
    if (tickedNames.empty()) return {};
    std::string text = ",";
    for (const auto& name : tickedNames) text += name + ",";
    return text;
}

uint32_t clampFilterPort(int64_t port) {
    return port <= 0 ? 0 : port > 65535 ? 65535 : uint32_t(port);
}

bool proxyListShows(const Proxy& proxy, const ProxyFilter& filter) {
    return proxy.randomLinkMarker == 0 && proxyPassesFilter(proxy, filter);
}

}  // namespace orq
