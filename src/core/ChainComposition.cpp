#include "core/ChainComposition.h"

#include <cerrno>
#include <cstdlib>

#include "core/Protocols.h"
#include "core/Records.h"

namespace orq {

CompositionError checkComposition(const CompositionInput& in) {
    if (in.port == in.mainPort) return CompositionError::MainPort;
    // A port left as it was is not tested again.
    if (in.port != in.openedPort && in.portUsedByChain) return CompositionError::PortInUse;
    const std::vector<ComposedLink>& links = in.links;
    const size_t n = links.size();
    if (n == 0) return CompositionError::NoLinks;
    const ComposedLink& last = links[n - 1];
    if (n >= 2) {
        int webProxies = 0;
        for (size_t i = 0; i + 1 < n; ++i)
            if (links[i].fixed && links[i].types == kTypeCgi) ++webProxies;
        if (webProxies > 1) return CompositionError::TwoWebProxies;
        // An HTTP-only proxy can only be the exit, or stand right before a web proxy exit.
        for (size_t i = 0; i + 1 < n; ++i) {
            if (!links[i].fixed || (links[i].types & onwardTypeBits()) != 0) continue;
            if (i != n - 2 || last.types != kTypeCgi) return CompositionError::HttpNotLast;
        }
        const ComposedLink& beforeLast = links[n - 2];
        if (beforeLast.fixed && last.types == kTypeCgi && (beforeLast.types & kTypeHttp) == 0)
            return CompositionError::HttpBeforeWeb;
    }
    if (last.fixed) {
        const bool serves = (last.types & in.chainType) != 0 ||
                            (last.types == kTypeCgi && in.chainType == kTypeHttp);
        if (!serves) return CompositionError::LastTypeMismatch;
    }
    return CompositionError::None;
}

std::string compositionMessage(CompositionError error, uint32_t port) {
    switch (error) {
        case CompositionError::MainPort:
            return "PORT " + std::to_string(port) + " IS ALREADY USED BY ORVANDELQUISTRAM";
        case CompositionError::PortInUse:
            return "THIS PORT IS ALREADY USED BY ANOTHER PROXY CHAIN.";
        case CompositionError::NoLinks:
            return "ADD PROXY TO PROXY CHAIN";
        case CompositionError::TwoWebProxies:
            return "YOU CAN USE ONLY ONE WEB PROXY IN PROXY CHAIN.";
        case CompositionError::HttpNotLast:
            return "HTTP PROXY SHOULD BE THE LAST PROXY IN THE CHAIN.";
        case CompositionError::HttpBeforeWeb:
            return "YOU HAVE TO USE HTTP PROXY BEFORE WEB PROXY IN PROXY CHAIN.";
        case CompositionError::LastTypeMismatch:
            return "LAST PROXY TYPE DOESN'T MATCH THE SERVICE TYPE.";
        case CompositionError::None:
            break;
    }
    return {};
}

uint32_t clampChainPort(const std::string& text) {
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    long long port = (end == text.c_str() || errno == ERANGE) ? 0 : value;
    if (errno == ERANGE && value > 0) port = 65535;
    if (port <= 0) return 1;
    if (port > 65535) return 65535;
    return static_cast<uint32_t>(port);
}

int chainTypeIndex(uint8_t type) {
    const ProtocolInfo* p = protocolOf(type);
    return p ? int(p - protocols().data()) : 0;
}

uint8_t chainTypeBit(int index) {
    return index >= 0 && size_t(index) < kProtocolCount ? uint8_t(protocols()[index].bit)
                                                        : uint8_t(kTypeHttp);
}

std::string defaultQuestionTypeName(uint8_t type) {
    // One chain type reads as its name; anything else has none.
    const ProtocolInfo* p = protocolOf(type);
    return p ? p->name : std::string();
}

}  // namespace orq
