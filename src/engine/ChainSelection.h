#pragma once
// Choosing the chain of a request: the automatic change of a protocol's default chain, the
// chains' threads as the choice needs them, and the hand-over of a request whose chain failed.
// The links a chain is built from are ChainLinks'.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Records.h"
#include "engine/EngineContext.h"

namespace orq::engine {

// The selection setting's values: which chain a rotation or failover takes next.
enum class SelectionMode : uint8_t { Random = 0, Fastest = 1, InOrder = 2 };

class RequestThread;
class Listener;

// When the default chains last changed automatically (the main listener keeps it): every
// rotation starts both counts again.
struct ChainChangeClock {
    std::atomic<uint32_t> requestsSinceChange{0};
    std::atomic<uint32_t> timeOfLastChange{0};
};

// A chain a request is routed through, with the links it had at that instant: a rotation may
// stop the chain (and drop its links) before the request's walk begins.
struct ChainChoice {
    ChainPtr chain;
    std::vector<ProxyPtr> links;
};

// The default chain of a client protocol (48: that of SOCKS5, else that of SOCKS5 with
// authentication) when it runs or is being started; no chain otherwise. Rotation and failover
// hand the default over under the same lock, so some chain is found at every instant of a
// hand-over: a request never leaves directly because a change was under way.
ChainChoice runningDefaultChain(EngineContext& context, uint8_t protocol);
// The same for a chain chosen otherwise (by a routing rule): the chain with its links when it
// runs or is being started, no chain otherwise.
ChainChoice runningChain(EngineContext& context, const ChainPtr& chain);

// Replaces the default chain c by another chain in rotation (see the selection setting).
// Returns the new default, or c itself when there is no candidate; `links`, when given,
// receives the returned chain's links. The new chain is the default before c stops being
// one. A c that another rotation has already replaced: after a failure the chain that
// replaced it is returned as it is; otherwise the rotation goes on from it.
ChainPtr rotateChain(EngineContext& context, const ChainPtr& c, bool afterFailure,
                     std::vector<ProxyPtr>* links = nullptr);

// The listener of a chain's own thread; null when the chain has no thread.
Listener* chainListener(const Chain& chain);
// True while a start of the chain has been posted to its thread and not handled yet.
bool chainStarting(const Chain& chain);
// Tells a chain's thread to start or to stop the chain's listener.
void startChainThread(const Chain& chain);
void stopChainThread(const Chain& chain);

// After a chain failure, on the request thread: the request goes to the (possibly rotated)
// default chain of the failed chain's type. False when that is not possible.
bool handToAnotherChain(EngineContext& context, const ChainPtr& failed,
                        const std::shared_ptr<RequestThread>& request);

}  // namespace orq::engine
