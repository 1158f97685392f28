#pragma once
// A chain's thread: owns the chain's listener on its own port and carries the requests handed
// to the chain.

#include <memory>

#include "engine/ListenerThread.h"

namespace orq::engine {

// The listener of a chain's own port.
class ChainListener : public Listener {
public:
    ChainListener(EngineContext& context, ChainPtr chain);

    // Only requests of exactly the chain's protocol are taken; the others end silently.
    bool dispatch(const std::shared_ptr<RequestThread>& request) override;
    EventListener eventListener() const override;

    ChainPtr chain() const override { return m_chain; }

private:
    ChainPtr m_chain;
};

class ChainThread : public ListenerThread {
public:
    ChainThread(EngineContext& context, ChainPtr chain) : m_listener(context, std::move(chain)) {}
    ~ChainThread() override { join(); }

    Listener& listener() override { return m_listener; }
    ChainPtr chain() const { return m_listener.chain(); }

protected:
    void startListener() override;
    void stopListener() override;

private:
    ChainListener m_listener;
};

// The thread of a chain, looked up under a lock: request threads rotate and hand over while
// the user interface adds chains. Null when the chain has no thread (any more).
std::shared_ptr<ChainThread> chainThreadOf(const Chain& chain);
void registerChainThread(const Chain& chain, const std::shared_ptr<ChainThread>& t);

}  // namespace orq::engine

namespace orq {

// The engine side of a chain, as the chain record refers to it.
class ChainRuntime {
public:
    explicit ChainRuntime(std::shared_ptr<engine::ChainThread> t) : thread(std::move(t)) {}
    std::shared_ptr<engine::ChainThread> thread;
};

}  // namespace orq
