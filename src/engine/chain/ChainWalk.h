#pragma once
// The walk through a chain's proxies, one hop at a time: connect to the first good link, then
// ask each proxy reached to connect on to the next link (CONNECT, SOCKS4 or SOCKS5, with its
// login). A request's walk and the chain checker's walk are this one; what each does with a
// step (path text, in-use marks, failure counts, timings, when to give up) is its own.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/Records.h"

namespace orq::engine {

class TunnelSocket;

// One attempt of the walk.
struct WalkStep {
    static constexpr size_t kNone = SIZE_MAX;

    size_t index = 0;          // the link tried
    size_t fromIndex = kNone;  // the link asked to connect on to it; kNone: the first connection
    uint16_t hopType = 0;      // the protocol it was asked in; 0 for the first connection
    bool reached = false;
    int64_t startedMs = 0;  // TunnelSocket::nowMs() when the attempt began

    bool first() const { return fromIndex == kNone; }
};

struct WalkRules {
    // Opens the connection to a link the walk starts at.
    std::function<bool(TunnelSocket&, const Proxy&)> connect;
    // Told of every attempt as it ends; false stops the walk there.
    std::function<bool(const WalkStep&)> onStep;
    // A proxy that failed to reach the next link ends the connection (SOCKS and HTTP proxies
    // do): with this set, the tunnel up to the last link reached is built again before the
    // walk goes on.
    bool rebuildAfterFailedHop = false;
};

enum class WalkEnd {
    Reached,        // the socket stands connected through to `last`
    NoneReached,    // no link could be connected (or there were none)
    Stopped,        // onStep said stop
    NoHopType,      // a reached proxy speaks no protocol that passes a connection on
    RebuildFailed,  // the tunnel could not be built again after a failed hop
};

struct WalkResult {
    WalkEnd end = WalkEnd::NoneReached;
    size_t last = 0;  // the last link reached, when end is Reached
};

// Walks the links in order; links that are not good are skipped while looking for the first.
// A failed hop is counted and the walk goes on from the same proxy to the link after.
WalkResult walkChain(TunnelSocket& socket, const std::vector<ProxyPtr>& links,
                     uint16_t clientProtocol, const WalkRules& rules);

}  // namespace orq::engine
