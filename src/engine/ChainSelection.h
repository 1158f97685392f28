#pragma once
// Choosing the chain of a request: the automatic change of a protocol's default chain, the
// chains' threads as the choice needs them, and the hand-over of a request whose chain failed.
// The links a chain is built from are ChainLinks'.

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/Records.h"
#include "engine/EngineContext.h"

namespace orq::engine {

class RequestThread;
class Listener;

// When the default chains last changed automatically (the main listener keeps it): every
// rotation starts both counts again.
struct ChainChangeClock {
    std::atomic<uint32_t> requestsSinceChange{0};
    std::atomic<uint32_t> timeOfLastChange{0};
};

// Replaces the default chain c by another chain in rotation (see the selection setting).
// Returns the new default, or c itself when there is no candidate.
ChainPtr rotateChain(EngineContext& context, const ChainPtr& c, bool afterFailure);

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
