#pragma once
// The request's connection towards the target or the first proxy of its chain, with what the
// walk through the chain learnt on the way.

#include <cstdint>
#include <string>
#include <vector>

#include "core/Records.h"
#include "engine/net/TunnelSocket.h"

namespace orq::engine {

class UpstreamSocket : public TunnelSocket {
public:
    using TunnelSocket::TunnelSocket;

    uint16_t clientProtocol = 0;
    std::vector<ProxyPtr> workingLinks;
    // The link the last walk ended at: the proxy the client's bytes go to.
    ProxyPtr lastReached;
    std::string pathText;
};

}  // namespace orq::engine
