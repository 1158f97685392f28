#include "NetworkInterfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <utility>

namespace orq::platform {

namespace {

// Calls f(text, loopback) for each address of the family on an interface that is up.
template <typename F>
bool forEachUpAddress(int family, F&& f) {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return false;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != family || !(i->ifa_flags & IFF_UP)) continue;
        const void* address =
            family == AF_INET ? static_cast<const void*>(
                                    &reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr)
                              : static_cast<const void*>(
                                    &reinterpret_cast<const sockaddr_in6*>(i->ifa_addr)->sin6_addr);
        char text[INET6_ADDRSTRLEN] = {};
        if (!::inet_ntop(family, address, text, sizeof text)) continue;
        f(text, (i->ifa_flags & IFF_LOOPBACK) != 0);
    }
    ::freeifaddrs(list);
    return true;
}

template <typename F>
bool forEachUpIpv4(F&& f) {
    return forEachUpAddress(AF_INET, std::forward<F>(f));
}

}  // namespace

bool localIpv4Addresses(std::vector<std::string>& out) {
    out.clear();
    return forEachUpIpv4([&](const char* text, bool) { out.emplace_back(text); });
}

bool localIpv6Addresses(std::vector<std::string>& out) {
    out.clear();
    return forEachUpAddress(AF_INET6, [&](const char* text, bool) { out.emplace_back(text); });
}

bool internetConnected() {
    bool connected = false;
    forEachUpIpv4([&](const char*, bool loopback) { connected = connected || !loopback; });
    return connected;
}

}  // namespace orq::platform
