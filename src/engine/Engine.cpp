#include "engine/Engine.h"

#include <chrono>

#include "core/Settings.h"
#include "core/UiNotifier.h"
#include "engine/ChainSelection.h"
#include "engine/ChainThread.h"
#include "engine/ServerThread.h"
#include "engine/net/Event.h"

namespace orq::engine {

Engine::Engine(EngineContext context) : m_context(context) {
    m_context.failover = this;
    m_context.traffic = &m_traffic;
}

Engine::~Engine() {
    stopAndEndAll();
    // A chain refers to its thread and the thread's listener to the chain: let both go.
    for (const auto& t : m_chains) t->chain()->runtime.reset();
}

std::shared_ptr<ListenerFields> Engine::createServer(const std::string& name, uint32_t port) {
    auto fields = std::make_shared<ListenerFields>();
    fields->name = name;
    fields->port = port;
    auto server = std::make_shared<ServerThread>(m_context, fields);
    m_context.changeClock = &server->mainListener().changeClock;
    server->start();
    std::lock_guard lock(m_mutex);
    m_server = server;
    m_ended = false;
    return fields;
}

void Engine::createChainThread(const ChainPtr& chain) {
    auto thread = std::make_shared<ChainThread>(m_context, chain);
    thread->start();
    registerChainThread(*chain, thread);
    chain->runtime = std::make_shared<ChainRuntime>(thread);
    std::lock_guard lock(m_mutex);
    m_chains.push_back(thread);
}

MainListener* Engine::mainListener() const {
    std::lock_guard lock(m_mutex);
    return m_server ? &m_server->mainListener() : nullptr;
}

std::shared_ptr<ServerThread> Engine::server() const {
    std::lock_guard lock(m_mutex);
    return m_server;
}

void Engine::startServer() {
    if (const auto s = server()) s->startListening();
}

void Engine::stopServer() {
    if (const auto s = server()) s->stopListening();
}

void Engine::retryServer(int error) {
    if (const auto s = server()) s->retryStart(error);
}

bool Engine::serverStartPending() const {
    const auto s = server();
    return s && s->startPending();
}

void Engine::changeServerPort(uint32_t port) {
    if (const auto s = server()) s->changePort(port);
}

void Engine::startChain(const Chain& chain) {
    if (const auto t = chainThreadOf(chain)) t->startListening();
}

void Engine::stopChain(const Chain& chain) {
    if (const auto t = chainThreadOf(chain)) t->stopListening();
}

void Engine::endChainRequests(const Chain& chain) {
    if (const auto t = chainThreadOf(chain)) t->endAllRequests();
}

void Engine::quitChain(const Chain& chain) {
    if (const auto t = chainThreadOf(chain)) t->quit();
}

void Engine::startChains(const std::vector<ChainPtr>& chains) {
    // Bounded: a chain thread that hangs must not keep the program from starting.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::vector<std::shared_ptr<Event>> started;
    for (const auto& c : chains) {
        const auto thread = chainThreadOf(*c);
        if (!thread) continue;
        auto done = std::make_shared<Event>();
        thread->startListening(done);
        started.push_back(std::move(done));
    }
    for (const auto& done : started) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !done->waitFor(left)) break;
    }
}

void Engine::blockAllRequests(const Chain& failed) {
    {
        std::lock_guard lock(m_mutex);
        // Said once: the requests that fail after the first are blocked for the same reason.
        if (m_blockReason.empty()) m_blockReason = "PROXY CHAIN " + failed.name + " FAILED";
    }
    // Posted, not sent: the user interface may itself be waiting for a request's thread.
    m_context.ui.post(ui::BlockAllRequests{});
}

Engine::TestFailure Engine::chainFailedItsTest(const ChainPtr& chain) {
    const Settings& s = m_context.settings;
    if (!chain || s.shuttingDown() || chain->defaultFlag.load() == 0) return {};
    // As a request on its first try would be: it has the attempts the settings give.
    if (s.selectAnotherChainIfFailed.load() && s.chainAttempts.load() > 0) {
        const ChainPtr next = rotateChain(m_context, chain, true);
        if (next && next != chain) return {TestFailure::Action::HandedOver, next};
    }
    // Without another chain a request would try this one again until its attempts ran out,
    // and then block.
    if (s.blockRequestsIfChainFailed.load()) {
        blockAllRequests(*chain);
        return {TestFailure::Action::Blocked, nullptr};
    }
    return {};
}

std::string Engine::blockReason() const {
    std::lock_guard lock(m_mutex);
    return m_blockReason;
}

void Engine::clearBlockReason() {
    std::lock_guard lock(m_mutex);
    m_blockReason.clear();
}

bool Engine::handToAnotherChain(const ChainPtr& failed,
                                const std::shared_ptr<RequestThread>& request) {
    return engine::handToAnotherChain(m_context, failed, request);
}

std::vector<std::shared_ptr<ListenerThread>> Engine::liveThreads() const {
    std::lock_guard lock(m_mutex);
    std::vector<std::shared_ptr<ListenerThread>> out;
    if (m_server && !m_server->quitPosted()) out.push_back(m_server);
    for (const auto& c : m_chains) {
        if (!c->quitPosted()) out.push_back(c);
    }
    return out;
}

void Engine::stopAndEndAll() {
    {
        std::lock_guard lock(m_mutex);
        if (m_ended) return;
        m_ended = true;
    }
    const auto threads = liveThreads();
    std::vector<std::shared_ptr<Event>> events;
    for (const auto& t : threads) {
        t->listener().stopEvent->reset();
        events.push_back(t->listener().stopEvent);
        t->stopListening();
    }
    Event::waitAll(events);
    events.clear();
    for (const auto& t : threads) {
        t->listener().requestsEnded->reset();
        events.push_back(t->listener().requestsEnded);
        t->endAllRequests();
    }
    Event::waitAll(events);
    events.clear();
    for (const auto& t : threads) t->quit();
    // Threads told to quit earlier (removed chains) end as well.
    std::vector<std::shared_ptr<ListenerThread>> all;
    {
        std::lock_guard lock(m_mutex);
        if (m_server) all.push_back(m_server);
        all.insert(all.end(), m_chains.begin(), m_chains.end());
    }
    for (const auto& t : all) t->join();
    // Request threads finish on their own after being ended; wait for the last of them.
    ThreadLoop::waitDetachedThreads();
}

}  // namespace orq::engine
