#pragma once
// Where a request goes when its chain failed: to the default chain of the failed chain's type,
// rotated first when the failed chain was that default; or nowhere, all requests blocked. The
// chained route asks from the request's thread; the engine, which knows the chains' threads,
// answers.

#include <memory>

#include "core/Records.h"

namespace orq::engine {

class RequestThread;

class ChainFailover {
public:
    // False when the request cannot be handed on (it is then ended by the caller).
    virtual bool handToAnotherChain(const ChainPtr& failed,
                                    const std::shared_ptr<RequestThread>& request) = 0;
    // The chain failed and the chain settings say block all requests: the user interface is
    // asked to turn the agent OFF, and the chain is kept as the reason until TURN ON.
    virtual void blockAllRequests(const Chain& failed) = 0;

protected:
    ~ChainFailover() = default;
};

}  // namespace orq::engine
