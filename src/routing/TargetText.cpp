#include "routing/TargetText.h"

#include <curl/curl.h>

#include <memory>
#include <string>

namespace orq::routing {

std::optional<RuleTarget> parseTargetText(std::string_view text, uint16_t protocolBit) {
    size_t first = text.find_first_not_of(" \t");
    size_t last = text.find_last_not_of(" \t\r\n");
    if (first == std::string_view::npos) return std::nullopt;
    std::string url(text.substr(first, last - first + 1));
    if (url.find("://") == std::string::npos) url = "http://" + url;

    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(),
                                CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    char* host = nullptr;
    char* port = nullptr;
    if (curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) return std::nullopt;
    std::string hostText(host);
    curl_free(host);
    uint16_t portNumber = 80;
    if (curl_url_get(parsed.get(), CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
        portNumber = uint16_t(std::stoul(port));
        curl_free(port);
    }
    RuleTarget target;
    target.port = portNumber;
    target.protocolBit = protocolBit;
    if (auto address = IpAddress::parse(hostText))
        target.address = address;
    else
        target.name = normaliseName(hostText);
    if (target.name.empty() && !target.address) return std::nullopt;
    return target;
}

}  // namespace orq::routing
