#include "engine/chain/ChainWalk.h"

#include "engine/chain/HopType.h"
#include "engine/net/TunnelSocket.h"

namespace orq::engine {

WalkResult walkChain(TunnelSocket& socket, const std::vector<ProxyPtr>& links,
                     uint16_t clientProtocol, const WalkRules& rules) {
    socket.close();
    const size_t n = links.size();
    // The links reached so far, in path order.
    std::vector<size_t> reached;

    for (size_t i = 0; i < n; ++i) {
        const Proxy& link = *links[i];
        if (link.state.load() != kProxyGood) continue;
        WalkStep step{i, WalkStep::kNone, 0, false, TunnelSocket::nowMs()};
        step.reached = rules.connect(socket, link);
        if (!rules.onStep(step)) return {WalkEnd::Stopped};
        if (step.reached) {
            reached.push_back(i);
            break;
        }
    }
    if (reached.empty()) return {WalkEnd::NoneReached};

    auto rebuild = [&] {
        socket.close();
        if (!rules.connect(socket, *links[reached[0]])) return false;
        for (size_t k = 1; k < reached.size(); ++k) {
            const Proxy& from = *links[reached[k - 1]];
            const Proxy& to = *links[reached[k]];
            if (!socket.hopHandshake(to.host, to.port, hopTypeFor(from.types, clientProtocol),
                                     from.login, from.password)) {
                return false;
            }
        }
        return true;
    };

    for (size_t next = reached.back() + 1; next < n; ++next) {
        const Proxy& from = *links[reached.back()];
        const Proxy& to = *links[next];
        const uint16_t type = hopTypeFor(from.types, clientProtocol);
        if (type == 0) return {WalkEnd::NoHopType};
        WalkStep step{next, reached.back(), type, false, TunnelSocket::nowMs()};
        step.reached = socket.hopHandshake(to.host, to.port, type, from.login, from.password);
        if (!rules.onStep(step)) return {WalkEnd::Stopped};
        if (step.reached) {
            reached.push_back(next);
        } else if (rules.rebuildAfterFailedHop && !rebuild()) {
            return {WalkEnd::RebuildFailed};
        }
    }
    return {WalkEnd::Reached, reached.back()};
}

}  // namespace orq::engine
