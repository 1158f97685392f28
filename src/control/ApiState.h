#pragma once
// What the control API remembers between requests: its chain check (run on its own, as the
// chain page runs one) with the results gathered for the next look, and the proxies of the
// last proxy check it started. Used on the main thread; the chain check run gathers what its
// thread found, and the API reads it there.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "checking/ChainCheckRun.h"
#include "core/Records.h"
#include "core/UiNotifier.h"

namespace orq::checking {
class ChainChecker;
}
namespace orq::agent {
class AgentCore;
}

namespace orq::control {

using checking::ChainCheckResult;

class ApiState {
public:
    explicit ApiState(agent::AgentCore& core);
    ~ApiState();
    ApiState(const ApiState&) = delete;
    ApiState& operator=(const ApiState&) = delete;

    // False when the list is empty or a check of the API runs.
    bool startChainCheck(std::vector<ChainPtr> chains);
    void abortChainCheck();
    // The results so far.
    std::vector<ChainCheckResult> chainCheckResults();
    bool chainCheckRunning();
    std::string hopText(const Chain& chain) const;

    std::vector<ProxyPtr> lastProxyCheck;
    // A proxy check was asked for and has not started yet (it starts on the main thread's
    // next turn; one that has not started within a few seconds was refused there).
    void proxyCheckRequested();
    bool proxyCheckPending();

    void stopWork();

private:
    agent::AgentCore& m_core;
    // The API looks at the run's results when asked: the thread's progress goes nowhere.
    NullUiNotifier m_noProgress;
    std::unique_ptr<checking::ChainChecker> m_checker;
    std::unique_ptr<checking::ChainCheckRun> m_run;
    std::chrono::steady_clock::time_point m_checkRequested{};
    bool m_checkPending = false;
};

}  // namespace orq::control
