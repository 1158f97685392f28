#include "checking/ChainCheckRun.h"

#include <algorithm>

#include "checking/ChainCheckThread.h"

namespace orq::checking {

ChainCheckRun::ChainCheckRun(const ChainChecker& checker, const ChainStore* store)
    : m_checker(checker), m_store(store) {}

ChainCheckRun::~ChainCheckRun() {
    abortAndWait();
}

bool ChainCheckRun::start(std::vector<ChainPtr> chains, ChainCheckListener& listener) {
    if (busy() || chains.empty()) return false;
    // A thread whose end was reported has nothing left to do but return.
    if (m_thread) m_thread->join();
    m_list = std::move(chains);
    m_thread = std::make_unique<ChainCheckThread>(listener, m_list, m_checker, m_store);
    m_phase = CheckPhase::Checking;
    m_thread->start();
    return true;
}

void ChainCheckRun::abort() {
    if (m_phase != CheckPhase::Checking) return;
    m_phase = CheckPhase::Aborting;
    m_thread->abort();
}

void ChainCheckRun::finish() {
    if (m_thread) m_thread->join();
    m_thread.reset();
    m_list.clear();
    m_phase = CheckPhase::Idle;
}

void ChainCheckRun::abortAndWait() {
    if (!m_thread) return;
    m_thread->abort();
    m_thread->join();
}

void ChainCheckRun::record(const ChainPtr& chain, const ChainCheckReport& report) {
    // Reports of chains that are gone are dropped on the way.
    std::erase_if(m_reports, [&](const auto& e) {
        const ChainPtr c = e.first.lock();
        return !c || c == chain;
    });
    m_reports.emplace_back(chain, hopSummary(report));
}

std::string ChainCheckRun::hopText(const Chain& chain) const {
    for (const auto& [weak, text] : m_reports)
        if (const ChainPtr c = weak.lock(); c.get() == &chain) return text;
    return {};
}

}  // namespace orq::checking
