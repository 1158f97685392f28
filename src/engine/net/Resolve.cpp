#include "engine/net/Resolve.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <deque>

namespace orq::engine {

bool dottedToNetwork(const std::string& dotted, uint32_t& address) {
    in_addr a{};
    if (::inet_pton(AF_INET, dotted.c_str(), &a) != 1) return false;
    address = a.s_addr;
    return true;
}

bool isDottedIPv4(const std::string& host) {
    uint32_t ignored;
    return dottedToNetwork(host, ignored);
}

std::string networkToDotted(uint32_t address) {
    in_addr a{};
    a.s_addr = address;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

bool isPlausibleHostName(const std::string& host) {
    if (isIPv6Literal(host)) return true;
    if (host.empty() || host.size() > 255) return false;
    for (const char c : host) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        if (!ok) return false;
    }
    return true;
}

bool resolveToDotted(const std::string& host, std::string& dotted) {
    if (isDottedIPv4(host)) {
        dotted = host;
        return true;
    }
    if (host.empty()) return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0 || !result) return false;
    const auto* sin = reinterpret_cast<const sockaddr_in*>(result->ai_addr);
    dotted = networkToDotted(sin->sin_addr.s_addr);
    ::freeaddrinfo(result);
    return true;
}

std::vector<SocketAddress> resolveAddresses(const std::string& host, uint32_t port) {
    std::vector<SocketAddress> out;
    if (port > 65535 || host.empty()) return out;
    if (SocketAddress numeric; SocketAddress::fromText(host, port, numeric)) {
        out.push_back(numeric);
        return out;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0 || !result) return out;
    // The resolver has sorted them by preference; the first family leads, the other follows
    // each of its addresses, so one unreachable family costs one attempt's delay, not many.
    std::deque<SocketAddress> first;
    std::deque<SocketAddress> other;
    for (const addrinfo* a = result; a; a = a->ai_next) {
        if (a->ai_family != AF_INET && a->ai_family != AF_INET6) continue;
        SocketAddress address;
        if (!SocketAddress::fromText(SocketAddress(a->ai_addr, a->ai_addrlen).hostText(), port,
                                     address)) {
            continue;
        }
        (first.empty() || first.front().family() == a->ai_family ? first : other)
            .push_back(address);
    }
    ::freeaddrinfo(result);
    while (!first.empty() || !other.empty()) {
        for (auto* queue : {&first, &other}) {
            if (queue->empty()) continue;
            out.push_back(queue->front());
            queue->pop_front();
        }
    }
    return out;
}

bool resolveToAddress(const std::string& host, std::string& address) {
    if (isDottedIPv4(host) || isIPv6Literal(host)) {
        address = host;
        return true;
    }
    const std::vector<SocketAddress> all = resolveAddresses(host, 0);
    if (all.empty()) return false;
    address = all.front().hostText();
    return true;
}

}  // namespace orq::engine
