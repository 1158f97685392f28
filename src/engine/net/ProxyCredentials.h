#pragma once
// The login of an HTTP proxy as it travels to that proxy: Basic credentials in a
// Proxy-Authorization header, on its CONNECT and on the requests it forwards as a chain's last
// proxy.

#include <cstdint>
#include <string>

namespace orq {
struct Proxy;
}

namespace orq::engine {

// "Basic " and the Base64 form of "login:password"; empty when the login is empty.
std::string basicProxyAuthorization(const std::string& login, const std::string& password);

// The value for the proxy when it speaks HTTP or HTTPS and has a login; empty otherwise.
std::string proxyAuthorizationFor(const Proxy& proxy);

}  // namespace orq::engine
