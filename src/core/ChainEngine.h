#pragma once
// The engine side of the chain store. The store creates the server thread and one thread per
// chain and tells them to start, stop, end all requests and quit, but core cannot depend on the
// engine: the engine implements this interface and hands it to the store. A store without an
// engine (tests, tools) simply posts nothing.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Records.h"

namespace orq {

class ChainEngine {
public:
    virtual ~ChainEngine() = default;

    // Creates the server thread with the main listener (name and port from the settings) and
    // returns that listener; the chain store hands it out as its main listener.
    virtual std::shared_ptr<ListenerFields> createServer(const std::string& name,
                                                         uint32_t port) = 0;

    // Creates the chain's thread (the engine may keep it in chain->runtime). Called only after
    // the chain has been filled and put into the store, so the thread never sees a half-read
    // chain.
    virtual void createChainThread(const ChainPtr& chain) = 0;

    // The server thread's listener on the listen port. Each call is posted to the thread and
    // handled there in order.
    virtual void startServer() = 0;
    virtual void stopServer() = 0;
    // A stopped listener takes the port at its next start; a running one moves at once.
    virtual void changeServerPort(uint32_t port) = 0;

    // A chain's thread: start or stop the chain's listener, end the requests it carries, end
    // the thread (a chain that is deleted). Calls for a chain without a thread do nothing.
    virtual void startChain(const Chain& chain) = 0;
    virtual void stopChain(const Chain& chain) = 0;
    virtual void endChainRequests(const Chain& chain) = 0;
    virtual void quitChain(const Chain& chain) = 0;

    // Starts each chain and returns once every one has handled it (an engine may bound the
    // wait), so a server start afterwards cannot let a request in before its default chain
    // runs: such a request would go out directly, from the user's own address. This default
    // only posts.
    virtual void startChains(const std::vector<ChainPtr>& chains) {
        for (const auto& c : chains) startChain(*c);
    }

    // The shutdown phases for the server thread and every chain thread: stop and wait for
    // every stopped signal, end all requests and wait, quit and wait for every thread.
    virtual void stopAndEndAll() = 0;
};

}  // namespace orq
