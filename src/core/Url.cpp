#include "core/Url.h"

#include <curl/curl.h>

#include <memory>

namespace orq {

namespace {

struct UrlHandleFree {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct CurlTextFree {
    void operator()(char* p) const { curl_free(p); }
};

// One part of the parsed URL; empty when the URL has none.
std::string part(CURLU* handle, CURLUPart which, unsigned flags) {
    char* raw = nullptr;
    if (curl_url_get(handle, which, &raw, flags) != CURLUE_OK || !raw) return {};
    std::unique_ptr<char, CurlTextFree> owned(raw);
    return std::string(raw);
}

}  // namespace

std::string Url::hostForUrl() const {
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

bool parseUrl(std::string_view text, Url& out) {
    // libcurl reads a C string: an embedded zero byte would cut the URL short unseen.
    if (text.empty() || text.find('\0') != std::string_view::npos) return false;
    std::unique_ptr<CURLU, UrlHandleFree> handle(curl_url());
    if (!handle) return false;
    const std::string owned(text);
    if (curl_url_set(handle.get(), CURLUPART_URL, owned.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
        CURLUE_OK) {
        return false;
    }
    // A URL without "://" is a relative one to libcurl's reader at best, and one with a third
    // slash has no host ("http:///x"), however leniently libcurl reads it.
    const size_t scheme = text.find("://");
    if (scheme == std::string_view::npos || text.substr(scheme + 3).starts_with("/")) return false;
    Url url;
    url.scheme = part(handle.get(), CURLUPART_SCHEME, 0);
    url.host = part(handle.get(), CURLUPART_HOST, CURLU_URLDECODE);
    if (url.scheme.empty() || url.host.empty()) return false;
    for (char& c : url.host)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (url.host.size() > 2 && url.host.front() == '[' && url.host.back() == ']') {
        url.host.pop_back();
        url.host.erase(url.host.begin());
    }
    const std::string port = part(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (port.empty() || port.size() > 5) return false;
    uint32_t p = 0;
    for (char c : port) {
        if (c < '0' || c > '9') return false;
        p = p * 10 + uint32_t(c - '0');
    }
    if (p == 0 || p > 65535) return false;
    url.port = p;
    url.user = part(handle.get(), CURLUPART_USER, CURLU_URLDECODE);
    url.password = part(handle.get(), CURLUPART_PASSWORD, CURLU_URLDECODE);
    url.path = part(handle.get(), CURLUPART_PATH, 0);
    if (url.path.empty()) url.path.push_back('/');
    const std::string query = part(handle.get(), CURLUPART_QUERY, 0);
    if (!query.empty()) url.path += "?" + query;
    out = std::move(url);
    return true;
}

}  // namespace orq
