#pragma once
// A chain's thread: owns the chain's listener on its own port and carries the requests handed
// to the chain.

#include <memory>

#include "engine/ListenerThread.h"

namespace orq::engine {

// The listener of a chain's own port.
class CChainListenSocket : public CListenSocket {
public:
    CChainListenSocket(EngineContext& context, ServicePtr chain);

    // Only requests of exactly the chain's protocol are taken; the others end silently.
    bool dispatch(const std::shared_ptr<CRequestThread>& request) override;
    EventListener eventListener() const override;

    const ServicePtr& chain() const { return m_chain; }

private:
    ServicePtr m_chain;
};

class CWorkServiceThread : public ListenerThread {
public:
    CWorkServiceThread(EngineContext& context, ServicePtr chain)
        : m_listener(context, std::move(chain)) {
        m_listener.owner = this;
    }
    ~CWorkServiceThread() override { join(); }

    CListenSocket& listener() override { return m_listener; }
    const ServicePtr& chain() const { return m_listener.chain(); }

protected:
    void startListener() override;
    void stopListener() override;

private:
    CChainListenSocket m_listener;
};

// The thread of a chain, looked up under a lock: request threads rotate and hand over while
// the user interface adds chains. Null when the chain has no thread (any more).
std::shared_ptr<CWorkServiceThread> chainThreadOf(const CService& chain);
void registerChainThread(const CService& chain, const std::shared_ptr<CWorkServiceThread>& t);

}  // namespace orq::engine

namespace orq {

// The engine side of a chain, as the chain record refers to it.
class ChainRuntime {
public:
    explicit ChainRuntime(std::shared_ptr<engine::CWorkServiceThread> t) : thread(std::move(t)) {}
    std::shared_ptr<engine::CWorkServiceThread> thread;
};

}  // namespace orq
