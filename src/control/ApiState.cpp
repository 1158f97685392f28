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
        m_run =
            std::make_unique<checking::ChainCheckRun>(*m_checker, &m_core.chains(), m_noProgress);
    }
    return m_run->start(std::move(chains));
}

void ApiState::abortChainCheck() {
    if (m_run) m_run->abort();
}

std::vector<ChainCheckResult> ApiState::chainCheckResults() {
    return m_run ? m_run->results() : std::vector<ChainCheckResult>{};
}

bool ApiState::chainCheckRunning() {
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
