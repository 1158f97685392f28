#include "routing/TargetText.h"

#include <string>

#include "core/Url.h"

namespace orq::routing {

std::optional<RuleTarget> parseTargetText(std::string_view text, uint16_t protocolBit) {
    size_t first = text.find_first_not_of(" \t");
    size_t last = text.find_last_not_of(" \t\r\n");
    if (first == std::string_view::npos) return std::nullopt;
    std::string typed(text.substr(first, last - first + 1));
    // "host:port" and a bare host are read as the http URL they would be.
    if (typed.find("://") == std::string::npos) typed = "http://" + typed;
    Url url;
    if (!parseUrl(typed, url)) return std::nullopt;
    RuleTarget target;
    target.port = uint16_t(url.port);
    target.protocolBit = protocolBit;
    if (auto address = IpAddress::parse(url.host))
        target.address = address;
    else
        target.name = normaliseName(url.host);
    if (target.name.empty() && !target.address) return std::nullopt;
    return target;
}

}  // namespace orq::routing
