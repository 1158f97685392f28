#include "Records.h"

#include <algorithm>

#include "core/Protocols.h"
#include "core/RecordFields.h"

namespace orq {

Proxy::Proxy() : host("0.0.0.0") {}

Proxy::Proxy(int32_t id_, std::string host_, uint32_t port_, uint8_t state_, uint8_t kind_,
             uint16_t types_, uint8_t anonymity_, uint32_t responseTime_,
             std::string locationCode2_, std::string locationCode3_, std::string locationName_,
             std::string login_, std::string password_, uint16_t failureCount_, std::string webUrl_,
             uint8_t addBefore_, std::string addBeforeText_, uint8_t addAfter_,
             std::string addAfterText_, uint8_t removeFlag_, std::string removeText_)
    : host(std::move(host_)),
      port(port_),
      id(id_),
      responseTime(responseTime_),
      kind(kind_),
      types(types_),
      anonymity(anonymity_),
      locationCode2(std::move(locationCode2_)),
      locationCode3(std::move(locationCode3_)),
      locationName(std::move(locationName_)),
      login(std::move(login_)),
      password(std::move(password_)),
      state(state_),
      failureCount(failureCount_),
      webUrl(std::move(webUrl_)),
      addBefore(addBefore_),
      addAfter(addAfter_),
      removeFlag(removeFlag_),
      addBeforeText(std::move(addBeforeText_)),
      addAfterText(std::move(addAfterText_)),
      removeText(std::move(removeText_)) {}

Proxy::Proxy(const Proxy& other) {
    *this = other;
}

Proxy& Proxy::operator=(const Proxy& other) {
    if (this == &other) return *this;
    visitProxyFields([](FieldRole, auto& to, const auto& from) { field::copy(to, from); }, *this,
                     other);
    // The filter's conditions that proxies.dat has no room for go along too.
    filter.fasterThanKiBs = other.filter.fasterThanKiBs;
    filter.siteOkOnly = other.filter.siteOkOnly;
    inUse = other.inUse.load();
    // A running check belongs to the original only.
    cancel = false;
    return *this;
}

LogEvent::LogEvent(uint8_t type_, int32_t time_, std::string description_)
    : type(type_), time(time_), description(std::move(description_)) {
    local =
        (type == kEventRequest && description.find("from: 127.0.0.1") == std::string::npos) ? 0 : 1;
}

namespace {

// The six protocols' names, then CGI for the web proxy bit.
std::string joinTypeNames(unsigned bits, bool withCgi) {
    std::string out;
    auto add = [&](const char* name) {
        if (!out.empty()) out += ',';
        out += name;
    };
    for (const ProtocolInfo& p : protocols())
        if (bits & p.bit) add(p.name);
    if (withCgi && (bits & kTypeCgi)) add("CGI");
    return out;
}

}  // namespace

std::string proxyTypeList(uint16_t types) {
    if (types == 0) return "UNKNOWN";
    // Bits above CGI have no name; a set holding only those reads as an empty list.
    return joinTypeNames(types, true);
}

std::string chainTypeList(uint8_t type) {
    if (type == 0) return "UNKNOWN";
    return joinTypeNames(type, false);
}

std::string clientProtocolName(uint32_t protocol) {
    // A client offering both SOCKS5 methods is named as plain SOCKS5.
    if (protocol == (kTypeSocks5 | kTypeSocks5Auth)) protocol = kTypeSocks5;
    const ProtocolInfo* p = protocolOf(protocol);
    return p ? p->name : "UNKNOWN";
}

std::string anonymityText(uint8_t level) {
    switch (level) {
        case kAnonUnknown:
            return "UNKNOWN";
        case kAnonTransparent:
            return "TRANSPARENT";
        case kAnonAnonymous:
            return "ANONYMOUS";
        case kAnonHigh:
            return "HIGH ANONYMOUS";
        default:
            return {};
    }
}

std::string proxyStateText(uint8_t state) {
    switch (state) {
        case kProxyUnknown:
            return "UNKNOWN";
        case kProxyGood:
            return "GOOD";
        case kProxyBad:
            return "BAD";
        case kProxyChecking:
            return "CHECKING...";
        default:
            return {};
    }
}

std::string chainStateText(uint8_t state) {
    switch (state) {
        case kChainStopped:
            return "STOPPED";
        case kChainRunning:
            return "RUNNING";
        case kChainShutdown:
            return "SHUTDOWN";
        case kChainChecking:
            return "CHECKING...";
        default:
            return {};
    }
}

std::string eventTypeText(uint8_t type) {
    switch (type) {
        case kEventRequest:
            return "REQUEST";
        case kEventError:
            return "ERROR";
        case kEventUpdate:
            return "UPDATE";
        case kEventCheck:
            return "CHECK";
        default:
            return {};
    }
}

std::string speedClass(uint32_t responseTimeMs) {
    if (responseTimeMs == 0) return "UNKNOWN";
    if (responseTimeMs < 4000) return "HIGH";
    if (responseTimeMs < 8000) return "NORMAL";
    if (responseTimeMs < 12000) return "AVERAGE";
    return "LOW";
}

std::string locationText(const Proxy& proxy, int displayForm) {
    switch (displayForm) {
        case 1:
            return proxy.locationCode2;
        case 2:
            return proxy.locationCode3;
        default:
            return proxy.locationName;
    }
}

}  // namespace orq
