#include "engine/WorkServiceThread.h"

#include "core/Messages.h"
#include "core/Settings.h"
#include "engine/ChainSelection.h"
#include "engine/RequestThread.h"

namespace orq::engine {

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
