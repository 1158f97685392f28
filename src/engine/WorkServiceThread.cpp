#include "engine/WorkServiceThread.h"

#include <map>
#include <mutex>

#include "core/Messages.h"
#include "core/Settings.h"
#include "engine/ChainSelection.h"
#include "engine/RequestThread.h"

namespace orq::engine {

namespace {
std::mutex g_registryMutex;
std::map<const CService*, std::weak_ptr<CWorkServiceThread>> g_registry;
}  // namespace

std::shared_ptr<CWorkServiceThread> chainThreadOf(const CService& chain) {
    std::lock_guard lock(g_registryMutex);
    auto it = g_registry.find(&chain);
    return it == g_registry.end() ? nullptr : it->second.lock();
}

void registerChainThread(const CService& chain, const std::shared_ptr<CWorkServiceThread>& t) {
    std::lock_guard lock(g_registryMutex);
    // Entries of chains that are gone are dropped on the way.
    for (auto it = g_registry.begin(); it != g_registry.end();) {
        it = it->second.expired() ? g_registry.erase(it) : std::next(it);
    }
    g_registry[&chain] = t;
}

CChainListenSocket::CChainListenSocket(EngineContext& context, ServicePtr chain)
    : CListenSocket(context, chain), m_chain(std::move(chain)) {}

bool CChainListenSocket::dispatch(const std::shared_ptr<CRequestThread>& request) {
    if (m_context.settings.shuttingDown()) return false;
    if (request->protocol.load() != m_chain->type) return false;
    request->post(TM_DISPATCH);
    return true;
}

EventListener CChainListenSocket::eventListener() const {
    return EventListener::of(*m_chain);
}

void CWorkServiceThread::startListener() {
    if (listener().state() != kChainRunning) listener().start();
    if (!buildActiveLinks(listener().context(), *chain())) {
        listener().logError("PROXY CHAIN START FAILED. NO PROXIES IN CHAIN.\n", nullptr);
        listener().stop();
    }
}

void CWorkServiceThread::stopListener() {
    listener().stop();
    std::lock_guard lock(chain()->mutex);
    chain()->resolvedLinks.clear();
}

}  // namespace orq::engine
