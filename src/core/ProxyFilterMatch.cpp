#include "core/ProxyFilterMatch.h"

#include "core/ProxyFacts.h"

namespace orq {

namespace {

// The part of a dotted text before the next "." (the rest when there is none); advances.
std::string_view nextPart(std::string_view& text) {
    size_t dot = text.find('.');
    std::string_view part = text.substr(0, dot);
    text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    return part;
}

bool ipMatches(uint32_t mask, std::string_view host) {
    std::string maskText = ipMaskText(mask);
    std::string_view m = maskText;
    for (int i = 0; i < 4; ++i) {
        std::string_view mp = nextPart(m);
        std::string_view hp = nextPart(host);
        if (mp != "255" && mp != hp) return false;
    }
    return true;
}

}  // namespace

bool filterListHas(std::string_view list, std::string_view name) {
    std::string needle = ",";
    needle += name;
    needle += ",";
    return list.find(needle) != std::string_view::npos;
}

std::vector<std::string> filterListNames(std::string_view list) {
    std::vector<std::string> names;
    size_t pos = 0;
    while (pos < list.size()) {
        size_t comma = list.find(',', pos);
        if (comma == std::string_view::npos) comma = list.size();
        if (comma > pos) names.emplace_back(list.substr(pos, comma - pos));
        pos = comma + 1;
    }
    return names;
}

bool isFilterEmpty(const ProxyFilter& f) {
    return (f.ipMask == 0 || f.ipMask == 0xFFFFFFFFu) && f.port == 0 && f.fasterThan == 0 &&
           f.locations.empty() && f.anonymities.empty() && f.types.empty() &&
           f.fasterThanKiBs == 0 && !f.siteOkOnly;
}

bool factsPassFilter(const ProxyFacts* facts, const ProxyFilter& filter) {
    if (filter.fasterThanKiBs > 0 && (!facts || facts->speedKiBs < filter.fasterThanKiBs))
        return false;
    if (filter.siteOkOnly && (!facts || facts->site != SiteResult::Ok)) return false;
    return true;
}

std::string ipMaskText(uint32_t mask) {
    return std::to_string(mask >> 24) + "." + std::to_string((mask >> 16) & 0xFF) + "." +
           std::to_string((mask >> 8) & 0xFF) + "." + std::to_string(mask & 0xFF);
}

bool proxyPassesFilter(const Proxy& proxy, const ProxyFilter& filter) {
    if (!filter.anonymities.empty() &&
        !filterListHas(filter.anonymities, anonymityText(proxy.anonymity)))
        return false;
    if (!filter.types.empty()) {
        // A proxy without types reads "UNKNOWN" and a web proxy alone "CGI": neither is a
        // name of the list.
        const std::string proxyTypes = "," + proxyTypeList(proxy.types) + ",";
        bool any = false;
        for (const auto& name : filterListNames(filter.types))
            if (proxyTypes.find("," + name + ",") != std::string::npos) {
                any = true;
                break;
            }
        if (!any) return false;
    }
    if (!filter.locations.empty() &&
        (proxy.locationCode2.empty() || !filterListHas(filter.locations, proxy.locationCode2)))
        return false;
    if (filter.ipMask != 0 && filter.ipMask != 0xFFFFFFFFu && !ipMatches(filter.ipMask, proxy.host))
        return false;
    if (filter.port != 0 && filter.port != proxy.port) return false;
    if (filter.fasterThan != 0 && proxy.responseTime != 0 &&
        int32_t(proxy.responseTime) > int32_t(filter.fasterThan))
        return false;
    return true;
}

bool randomDrawAccepts(const Proxy& proxy, const ProxyFilter& filter, uint16_t linkTypeMask,
                       uint32_t randomFasterThanLimit) {
    if (proxy.randomLinkMarker != 0 || proxy.state.load() != kProxyGood) return false;
    if ((proxy.types & linkTypeMask) == 0) return false;
    if (!proxyPassesFilter(proxy, filter)) return false;
    if (isFilterEmpty(filter) && proxy.responseTime > randomFasterThanLimit) return false;
    return true;
}

}  // namespace orq
