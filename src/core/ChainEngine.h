#pragma once
// The engine side of the chain store. The store creates the server thread and one thread per
// chain and posts START/STOP/END ALL REQUESTS/quit to them, but core cannot depend on the
// engine: the engine implements this interface and hands it to the store. A store without an
// engine (tests, tools) simply posts nothing.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Messages.h"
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

    // Thread messages (see Messages.h) to the server thread and to a chain's thread.
    virtual void postToServer(uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0) = 0;
    virtual void postToChain(const Chain& chain, uint32_t msg, uintptr_t wParam = 0,
                             intptr_t lParam = 0) = 0;

    // Posts START to each chain's thread and returns once every one has handled it (an engine
    // may bound the wait), so a START posted to the server thread afterwards cannot let a
    // request in before its default chain runs: such a request would go out directly, from
    // the user's own address. This default only posts.
    virtual void startChains(const std::vector<ChainPtr>& chains) {
        for (const auto& c : chains) postToChain(*c, TM_START);
    }

    // The shutdown phases for the server thread and every chain thread: TM_STOP and wait for
    // every stopped signal, TM_END_ALL_REQUESTS and wait, quit and wait for every thread.
    virtual void stopAndEndAll() = 0;
};

}  // namespace orq
