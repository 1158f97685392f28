#include "checking/ChainCheckThread.h"

#include "core/ChainStore.h"
#include "core/UiNotifier.h"

namespace orq::checking {

ChainCheckThread::ChainCheckThread(UiNotifier& page, std::vector<ChainPtr> chains,
                                   const ChainChecker& checker, const ChainStore* store)
    : m_page(page), m_chains(std::move(chains)), m_checker(checker), m_store(store) {}

ChainCheckThread::~ChainCheckThread() {
    abort();
    join();
}

void ChainCheckThread::start(Hooks hooks) {
    m_hooks = std::move(hooks);
    m_thread = std::thread([this] { run(); });
}

void ChainCheckThread::join() {
    if (m_thread.joinable()) m_thread.join();
}

void ChainCheckThread::run() {
    for (const ChainPtr& chain : m_chains) {
        if (m_cancel.cancelled()) break;
        if (m_store && m_store->findById(chain->id) != chain) continue;
        m_page.post(ui::ChainCheckProgress{ui::ChainCheckProgress::Step::Started, chain});
        ChainCheckReport report;
        // Only a stopped chain is taken: a chain that started meanwhile keeps running.
        uint8_t expected = kChainStopped;
        if (chain->state.compare_exchange_strong(expected, kChainChecking)) {
            m_checker.checkChain(*chain, &report, &m_cancel);
            chain->state.store(kChainStopped);
            if (ChainHealthBook* book = m_checker.healthBook(); book && report.health)
                book->record(chain, *report.health);
        }
        if (m_hooks.checked) m_hooks.checked(chain, report);
        m_page.post(ui::ChainCheckProgress{ui::ChainCheckProgress::Step::Finished, chain});
    }
    m_finished.store(true);
    if (m_hooks.ended) m_hooks.ended();
    m_page.post(ui::ChainCheckProgress{ui::ChainCheckProgress::Step::Ended, nullptr});
}

}  // namespace orq::checking
