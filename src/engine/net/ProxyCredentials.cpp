#include "engine/net/ProxyCredentials.h"

#include <sodium.h>

#include "core/Records.h"

namespace orq::engine {

std::string basicProxyAuthorization(const std::string& login, const std::string& password) {
    if (login.empty()) return {};
    const std::string pair = login + ":" + password;
    constexpr int kVariant = sodium_base64_VARIANT_ORIGINAL;
    std::string encoded(sodium_base64_ENCODED_LEN(pair.size(), kVariant), '\0');
    sodium_bin2base64(encoded.data(), encoded.size(),
                      reinterpret_cast<const unsigned char*>(pair.data()), pair.size(), kVariant);
    encoded.resize(encoded.size() - 1);  // the terminating zero
    return "Basic " + encoded;
}

std::string proxyAuthorizationFor(const Proxy& proxy) {
    if ((proxy.types & (kTypeHttp | kTypeHttps)) == 0) return {};
    return basicProxyAuthorization(proxy.login, proxy.password);
}

}  // namespace orq::engine
