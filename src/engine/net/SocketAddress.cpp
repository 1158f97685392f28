#include "engine/net/SocketAddress.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

namespace orq::engine {

SocketAddress::SocketAddress(const sockaddr* address, socklen_t length) {
    if (!address || length <= 0 || length > static_cast<socklen_t>(sizeof m_address)) return;
    std::memcpy(&m_address, address, static_cast<size_t>(length));
    m_length = length;
}

bool SocketAddress::fromText(std::string_view host, uint32_t port, SocketAddress& out) {
    if (port > 65535 || host.size() >= INET6_ADDRSTRLEN) return false;
    char text[INET6_ADDRSTRLEN] = {};
    host.copy(text, host.size());
    out = SocketAddress();
    sockaddr_in* sin = &out.m_address.v4;
    if (::inet_pton(AF_INET, text, &sin->sin_addr) == 1) {
        sin->sin_family = AF_INET;
        sin->sin_port = htons(static_cast<uint16_t>(port));
        out.m_length = sizeof(sockaddr_in);
        return true;
    }
    out = SocketAddress();
    sockaddr_in6* sin6 = &out.m_address.v6;
    if (::inet_pton(AF_INET6, text, &sin6->sin6_addr) == 1) {
        sin6->sin6_family = AF_INET6;
        sin6->sin6_port = htons(static_cast<uint16_t>(port));
        out.m_length = sizeof(sockaddr_in6);
        return true;
    }
    return false;
}

bool SocketAddress::isIPv6() const {
    return family() == AF_INET6 && !IN6_IS_ADDR_V4MAPPED(&m_address.v6.sin6_addr);
}

uint32_t SocketAddress::ipv4() const {
    if (family() == AF_INET) return m_address.v4.sin_addr.s_addr;
    if (family() != AF_INET6 || isIPv6()) return 0;
    uint32_t address = 0;
    std::memcpy(&address, m_address.v6.sin6_addr.s6_addr + 12, 4);
    return address;
}

const uint8_t* SocketAddress::ipv6Bytes() const {
    return family() == AF_INET6 ? m_address.v6.sin6_addr.s6_addr : nullptr;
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
    if (family() == AF_INET) return ntohs(m_address.v4.sin_port);
    return family() == AF_INET6 ? ntohs(m_address.v6.sin6_port) : 0;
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
