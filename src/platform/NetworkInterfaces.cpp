#include "NetworkInterfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace orq::platform {

namespace {

template <typename F>
bool forEachUpIpv4(F&& f) {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return false;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP)) continue;
        const auto* sin = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
        char text[INET_ADDRSTRLEN] = {};
        if (!::inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text)) continue;
        f(text, (i->ifa_flags & IFF_LOOPBACK) != 0);
    }
    ::freeifaddrs(list);
    return true;
}

}  // namespace

bool localIpv4Addresses(std::vector<std::string>& out) {
    out.clear();
    return forEachUpIpv4([&](const char* text, bool) { out.emplace_back(text); });
}

bool internetConnected() {
    bool connected = false;
    forEachUpIpv4([&](const char*, bool loopback) { connected = connected || !loopback; });
    return connected;
}

}  // namespace orq::platform
