#include "control/ApiState.h"

#include "agent/AgentCore.h"
#include "checking/ChainChecker.h"

namespace orq::control {

ApiState::ApiState(agent::AgentCore& core) : m_core(core) {}

ApiState::~ApiState() {
    stopWork();
}

void ApiState::stopWork() {
    if (m_run) m_run->abortAndWait();
}

bool ApiState::startChainCheck(std::vector<ChainPtr> chains) {
    if (!m_checker) {
        m_checker = std::make_unique<checking::ChainChecker>(
            m_core.engine().context(), m_core.countries(), &m_core.chainHealth());
        m_run = std::make_unique<checking::ChainCheckRun>(*m_checker, &m_core.chains());
    }
    takeReports();
    if (m_run->busy()) return false;
    std::vector<ChainCheckResult> results;
    for (const ChainPtr& chain : chains) results.push_back({chain, false, {}});
    if (!m_run->start(std::move(chains), *this)) return false;
    m_results = std::move(results);
    return true;
}

void ApiState::abortChainCheck() {
    takeReports();
    if (m_run && m_run->phase() == checking::ChainCheckRun::Phase::Checking) m_run->abort();
}

void ApiState::report(checking::ChainCheckMessage message) {
    std::lock_guard lock(m_mutex);
    m_queued.push_back(std::move(message));
}

void ApiState::takeReports() {
    std::vector<checking::ChainCheckMessage> queued;
    {
        std::lock_guard lock(m_mutex);
        queued.swap(m_queued);
    }
    for (auto& message : queued) {
        if (auto* done = std::get_if<checking::ChainCheckFinished>(&message)) {
            if (!done->report.aborted) m_run->record(done->chain, done->report);
            for (ChainCheckResult& r : m_results) {
                if (r.chain != done->chain) continue;
                r.done = true;
                r.report = done->report;
            }
        } else if (std::holds_alternative<checking::ChainCheckEnded>(message)) {
            m_run->finish();
        }
    }
}

const std::vector<ChainCheckResult>& ApiState::chainCheckResults() {
    takeReports();
    return m_results;
}

bool ApiState::chainCheckRunning() {
    takeReports();
    return m_run && m_run->busy();
}

void ApiState::proxyCheckRequested() {
    m_checkPending = true;
    m_checkRequested = std::chrono::steady_clock::now();
}

bool ApiState::proxyCheckPending() {
    if (!m_checkPending) return false;
    if (m_core.checkRun().running() ||
        std::chrono::steady_clock::now() - m_checkRequested > std::chrono::seconds(5))
        m_checkPending = false;
    return m_checkPending;
}

std::string ApiState::hopText(const Chain& chain) const {
    return m_run ? m_run->hopText(chain) : std::string();
}

}  // namespace orq::control
