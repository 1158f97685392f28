#include "engine/SocketAddress.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

namespace orq::engine {

SocketAddress::SocketAddress(const sockaddr* address, socklen_t length) {
    if (!address || length <= 0 || length > static_cast<socklen_t>(sizeof m_storage)) return;
    std::memcpy(&m_storage, address, static_cast<size_t>(length));
    m_length = length;
}

bool SocketAddress::fromText(std::string_view host, uint32_t port, SocketAddress& out) {
    if (port > 65535 || host.size() >= INET6_ADDRSTRLEN) return false;
    char text[INET6_ADDRSTRLEN] = {};
    host.copy(text, host.size());
    out = SocketAddress();
    auto* sin = reinterpret_cast<sockaddr_in*>(&out.m_storage);
    if (::inet_pton(AF_INET, text, &sin->sin_addr) == 1) {
        sin->sin_family = AF_INET;
        sin->sin_port = htons(static_cast<uint16_t>(port));
        out.m_length = sizeof(sockaddr_in);
        return true;
    }
    auto* sin6 = reinterpret_cast<sockaddr_in6*>(&out.m_storage);
    if (::inet_pton(AF_INET6, text, &sin6->sin6_addr) == 1) {
        sin6->sin6_family = AF_INET6;
        sin6->sin6_port = htons(static_cast<uint16_t>(port));
        out.m_length = sizeof(sockaddr_in6);
        return true;
    }
    return false;
}

namespace {

const sockaddr_in6* asIn6(const sockaddr_storage& s) {
    return s.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6*>(&s) : nullptr;
}

}  // namespace

bool SocketAddress::isIPv6() const {
    const sockaddr_in6* sin6 = asIn6(m_storage);
    return sin6 && !IN6_IS_ADDR_V4MAPPED(&sin6->sin6_addr);
}

uint32_t SocketAddress::ipv4() const {
    if (family() == AF_INET)
        return reinterpret_cast<const sockaddr_in*>(&m_storage)->sin_addr.s_addr;
    const sockaddr_in6* sin6 = asIn6(m_storage);
    if (!sin6 || !IN6_IS_ADDR_V4MAPPED(&sin6->sin6_addr)) return 0;
    uint32_t address = 0;
    std::memcpy(&address, sin6->sin6_addr.s6_addr + 12, 4);
    return address;
}

const uint8_t* SocketAddress::ipv6Bytes() const {
    const sockaddr_in6* sin6 = asIn6(m_storage);
    return sin6 ? sin6->sin6_addr.s6_addr : nullptr;
}

std::string SocketAddress::hostText() const {
    char text[INET6_ADDRSTRLEN] = {};
    if (family() == AF_INET || (family() == AF_INET6 && !isIPv6())) {
        in_addr a{};
        a.s_addr = ipv4();
        ::inet_ntop(AF_INET, &a, text, sizeof text);
    } else if (family() == AF_INET6) {
        ::inet_ntop(AF_INET6, ipv6Bytes(), text, sizeof text);
    }
    return text;
}

uint32_t SocketAddress::port() const {
    if (family() == AF_INET) {
        return ntohs(reinterpret_cast<const sockaddr_in*>(&m_storage)->sin_port);
    }
    const sockaddr_in6* sin6 = asIn6(m_storage);
    return sin6 ? ntohs(sin6->sin6_port) : 0;
}

bool isIPv6Literal(std::string_view host) {
    if (host.empty() || host.size() >= INET6_ADDRSTRLEN) return false;
    char text[INET6_ADDRSTRLEN] = {};
    host.copy(text, host.size());
    in6_addr a{};
    return ::inet_pton(AF_INET6, text, &a) == 1;
}

std::string bracketedHost(std::string_view host) {
    if (!isIPv6Literal(host)) return std::string(host);
    return "[" + std::string(host) + "]";
}

std::string hostPortText(std::string_view host, uint32_t port) {
    return bracketedHost(host) + ":" + std::to_string(port);
}

bool splitHostPort(std::string_view text, HostPort& out) {
    out = HostPort();
    size_t hostEnd = 0;
    if (!text.empty() && text[0] == '[') {
        const size_t close = text.find(']');
        if (close == std::string_view::npos) return false;
        out.host = text.substr(1, close - 1);
        if (!isIPv6Literal(out.host)) return false;
        hostEnd = close + 1;
        if (hostEnd < text.size() && text[hostEnd] != ':') return false;
    } else {
        hostEnd = std::min(text.find(':'), text.size());
        out.host = text.substr(0, hostEnd);
    }
    if (hostEnd < text.size()) {
        out.hasPort = true;
        out.port = text.substr(hostEnd + 1);
    }
    return true;
}

}  // namespace orq::engine
