#pragma once
// The proxy server engine as the rest of the program sees it: creates the server thread and
// the chain threads for the chain store, passes the calls of the chain store to them and runs the
// engine's shutdown.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/ChainEngine.h"
#include "core/TrafficCounters.h"
#include "engine/ChainFailover.h"
#include "engine/EngineContext.h"

namespace orq::engine {

class ServerThread;
class MainListener;
class ChainThread;
class ListenerThread;

class Engine : public ChainEngine, public ChainFailover {
public:
    explicit Engine(EngineContext context);
    ~Engine() override;
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    std::shared_ptr<ListenerFields> createServer(const std::string& name, uint32_t port) override;
    void createChainThread(const ChainPtr& chain) override;
    void startServer() override;
    void stopServer() override;
    void changeServerPort(uint32_t port) override;
    // The main listener's start failed with `error` and is tried again (ServerThread::retryStart).
    void retryServer(int error);
    // A start of the main listener has been asked for and not carried out yet.
    bool serverStartPending() const;
    void startChain(const Chain& chain) override;
    void stopChain(const Chain& chain) override;
    void endChainRequests(const Chain& chain) override;
    void quitChain(const Chain& chain) override;
    void startChains(const std::vector<ChainPtr>& chains) override;
    void stopAndEndAll() override;

    // A request's chain failed (on the request's thread): see ChainFailover.
    bool handToAnotherChain(const ChainPtr& failed,
                            const std::shared_ptr<RequestThread>& request) override;
    void blockAllRequests(const Chain& failed) override;

    // What became of a running chain that failed a check while no request went through it.
    struct TestFailure {
        enum class Action { Kept, HandedOver, Blocked };
        Action action = Action::Kept;
        ChainPtr next;  // HandedOver: the new default chain
    };
    // Handled as a request's failed chain is, before any request meets it: a default chain
    // hands its protocol to the next chain in rotation when "SELECT ANOTHER PROXY CHAIN IF
    // CURRENT FAILED" is set and the rotation has one; else "BLOCK ALL REQUESTS IF PROXY
    // CHAIN FAILED" blocks all requests. Any other chain serves only its own port and is kept.
    TestFailure chainFailedItsTest(const ChainPtr& chain);
    // Why all requests were blocked ("PROXY CHAIN name FAILED", the first chain that failed
    // so): empty when they were not, or since clearBlockReason (TURN ON).
    std::string blockReason() const;
    void clearBlockReason();

    // The listener of the listen port; null before createServer.
    MainListener* mainListener() const;
    EngineContext& context() { return m_context; }
    // What every listener relayed together, since the engine was made.
    const TrafficCounters& traffic() const { return m_traffic; }

private:
    std::vector<std::shared_ptr<ListenerThread>> liveThreads() const;
    std::shared_ptr<ServerThread> server() const;

    EngineContext m_context;
    TrafficCounters m_traffic;
    mutable std::mutex m_mutex;
    std::shared_ptr<ServerThread> m_server;
    std::vector<std::shared_ptr<ChainThread>> m_chains;
    bool m_ended = false;
    std::string m_blockReason;
};

}  // namespace orq::engine
