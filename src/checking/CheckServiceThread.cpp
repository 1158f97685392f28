#include "checking/CheckServiceThread.h"

#include "core/Messages.h"
#include "core/UiNotifier.h"

namespace orq::checking {

CCheckServiceThread::CCheckServiceThread(UiNotifier& page, std::vector<ServicePtr> chains,
                                         const ChainChecker& checker)
    : m_page(page), m_chains(std::move(chains)), m_checker(checker) {}

CCheckServiceThread::~CCheckServiceThread() {
    abort();
    join();
}

void CCheckServiceThread::start() {
    m_thread = std::thread([this] { run(); });
}

void CCheckServiceThread::join() {
    if (m_thread.joinable()) m_thread.join();
}

void CCheckServiceThread::run() {
    for (const ServicePtr& chain : m_chains) {
        if (m_abort.load()) break;
        m_page.post(kMsgChainCheckStarted, reinterpret_cast<intptr_t>(chain.get()));
        // Only a stopped chain is taken: a chain that started meanwhile keeps running.
        uint8_t expected = kChainStopped;
        if (chain->state.compare_exchange_strong(expected, kChainChecking)) {
            m_checker.checkChain(*chain);
            chain->state.store(kChainStopped);
        }
        m_page.post(kMsgChainCheckFinished, reinterpret_cast<intptr_t>(chain.get()));
    }
    m_finished.store(true);
    m_page.post(kCmdChainCheckEnded, 0);
}

}  // namespace orq::checking
