#pragma once
// What the control API remembers between requests: its chain check (run on its own, as the
// chain page runs one) with the results gathered for the next look, and the proxies of the
// last proxy check it started. Used on the main thread; the chain check thread only queues
// its reports here.

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "checking/ChainCheckMessages.h"
#include "checking/ChainCheckRun.h"
#include "core/Records.h"

namespace orq::checking {
class ChainChecker;
}
namespace orq::agent {
class AgentCore;
}

namespace orq::control {

struct ChainCheckResult {
    ChainPtr chain;
    bool done = false;
    checking::ChainCheckReport report;
};

class ApiState : private checking::ChainCheckListener {
public:
    explicit ApiState(agent::AgentCore& core);
    ~ApiState() override;
    ApiState(const ApiState&) = delete;
    ApiState& operator=(const ApiState&) = delete;

    // False when the list is empty or a check of the API runs.
    bool startChainCheck(std::vector<ChainPtr> chains);
    void abortChainCheck();
    // Takes the reports the check thread queued; the results so far.
    const std::vector<ChainCheckResult>& chainCheckResults();
    bool chainCheckRunning();
    std::string hopText(const Chain& chain) const;

    std::vector<ProxyPtr> lastProxyCheck;
    // A proxy check was asked for and has not started yet (it starts on the main thread's
    // next turn; one that has not started within a few seconds was refused there).
    void proxyCheckRequested();
    bool proxyCheckPending();

    void stopWork();

private:
    void report(checking::ChainCheckMessage message) override;
    void takeReports();

    agent::AgentCore& m_core;
    std::unique_ptr<checking::ChainChecker> m_checker;
    std::unique_ptr<checking::ChainCheckRun> m_run;
    std::vector<ChainCheckResult> m_results;
    std::chrono::steady_clock::time_point m_checkRequested{};
    bool m_checkPending = false;
    std::mutex m_mutex;
    std::vector<checking::ChainCheckMessage> m_queued;
};

}  // namespace orq::control
