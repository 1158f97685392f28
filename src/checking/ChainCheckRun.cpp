#include "checking/ChainCheckRun.h"

#include <algorithm>

#include "checking/ChainCheckThread.h"

namespace orq::checking {

ChainCheckRun::ChainCheckRun(const ChainChecker& checker, const ChainStore* store, UiNotifier& page)
    : m_checker(checker), m_store(store), m_page(page) {}

ChainCheckRun::~ChainCheckRun() {
    abortAndWait();
}

bool ChainCheckRun::start(std::vector<ChainPtr> chains) {
    if (busy() || chains.empty()) return false;
    // A thread that has ended has nothing left to do but return.
    if (m_thread) m_thread->join();
    {
        std::lock_guard lock(m_mutex);
        m_results.clear();
        for (const ChainPtr& chain : chains) m_results.push_back({chain, false, {}});
    }
    m_thread = std::make_unique<ChainCheckThread>(m_page, std::move(chains), m_checker, m_store);
    m_phase = CheckPhase::Checking;
    m_thread->start({[this](const ChainPtr& chain, const ChainCheckReport& report) {
                         chainChecked(chain, report);
                     },
                     [this] { m_phase = CheckPhase::Idle; }});
    return true;
}

void ChainCheckRun::abort() {
    CheckPhase checking = CheckPhase::Checking;
    if (!m_phase.compare_exchange_strong(checking, CheckPhase::Aborting)) return;
    m_thread->abort();
}

void ChainCheckRun::abortAndWait() {
    if (!m_thread) return;
    abort();
    m_thread->abort();
    m_thread->join();
}

void ChainCheckRun::chainChecked(const ChainPtr& chain, const ChainCheckReport& report) {
    // An aborted check keeps the chain's earlier hop report.
    if (!report.aborted) record(chain, report);
    std::lock_guard lock(m_mutex);
    for (ChainCheckResult& r : m_results) {
        if (r.chain != chain) continue;
        r.done = true;
        r.report = report;
    }
}

std::vector<ChainCheckResult> ChainCheckRun::results() const {
    std::lock_guard lock(m_mutex);
    return m_results;
}

void ChainCheckRun::record(const ChainPtr& chain, const ChainCheckReport& report) {
    std::string text = hopSummary(report);
    std::lock_guard lock(m_mutex);
    // Reports of chains that are gone are dropped on the way.
    std::erase_if(m_reports, [&](const auto& e) {
        const ChainPtr c = e.first.lock();
        return !c || c == chain;
    });
    m_reports.emplace_back(chain, std::move(text));
}

std::string ChainCheckRun::hopText(const Chain& chain) const {
    std::lock_guard lock(m_mutex);
    for (const auto& [weak, text] : m_reports)
        if (const ChainPtr c = weak.lock(); c.get() == &chain) return text;
    return {};
}

}  // namespace orq::checking
