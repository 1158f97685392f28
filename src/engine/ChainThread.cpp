#include "engine/ChainThread.h"

#include <map>
#include <mutex>

#include "core/Settings.h"
#include "core/UiNotifier.h"
#include "engine/chain/ChainLinks.h"
#include "engine/ChainRoute.h"
#include "engine/RequestThread.h"

namespace orq::engine {

namespace {
std::mutex g_registryMutex;
std::map<const Chain*, std::weak_ptr<ChainThread>> g_registry;
}  // namespace

std::shared_ptr<ChainThread> chainThreadOf(const Chain& chain) {
    std::lock_guard lock(g_registryMutex);
    auto it = g_registry.find(&chain);
    return it == g_registry.end() ? nullptr : it->second.lock();
}

void registerChainThread(const Chain& chain, const std::shared_ptr<ChainThread>& t) {
    std::lock_guard lock(g_registryMutex);
    // Entries of chains that are gone are dropped on the way.
    for (auto it = g_registry.begin(); it != g_registry.end();) {
        it = it->second.expired() ? g_registry.erase(it) : std::next(it);
    }
    g_registry[&chain] = t;
}

ChainListener::ChainListener(EngineContext& context, ChainPtr chain)
    : Listener(context, chain), m_chain(std::move(chain)) {}

bool ChainListener::dispatch(const std::shared_ptr<RequestThread>& request) {
    if (m_context.settings.shuttingDown()) return false;
    if (request->protocol() != m_chain->type) return false;
    serveThroughChain(*request);
    return true;
}

EventListener ChainListener::eventListener() const {
    return EventListener::of(*m_chain);
}

void ChainThread::startListener() {
    if (listener().state() != kChainRunning) listener().start();
    if (!buildActiveLinks(listener().context(), *chain())) {
        listener().logError("PROXY CHAIN START FAILED. NO PROXIES IN CHAIN.\n", nullptr);
        listener().stop();
    }
}

void ChainThread::stopListener() {
    listener().stop();
    std::lock_guard lock(chain()->mutex);
    chain()->resolvedLinks.clear();
}

}  // namespace orq::engine
