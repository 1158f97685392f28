#pragma once
// A chain check, without its window: idle, checking or aborting; the check thread; what each
// chain's check found (for the control API's look at the results) and the hop report of each
// chain's last check (for the chain page's hop times). The owner (the chain page, the control
// API) starts, aborts and reads it on its own thread; the check thread records each chain's
// result here and then tells the user interface through UiNotifier, as every worker does.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "checking/ChainCheckReport.h"
#include "checking/CheckPhase.h"
#include "core/Records.h"

namespace orq {
class ChainStore;
class UiNotifier;
}  // namespace orq

namespace orq::checking {

class ChainChecker;
class ChainCheckThread;

// One chain of the running (or last) check.
struct ChainCheckResult {
    ChainPtr chain;
    bool done = false;  // its check is over (report holds what it found)
    ChainCheckReport report;
};

class ChainCheckRun {
public:
    // The check thread's progress goes to page (ui::ChainCheckProgress).
    ChainCheckRun(const ChainChecker& checker, const ChainStore* store, UiNotifier& page);
    // Aborts a running check and waits for its thread.
    ~ChainCheckRun();
    ChainCheckRun(const ChainCheckRun&) = delete;
    ChainCheckRun& operator=(const ChainCheckRun&) = delete;

    // Idle again once the thread has checked its last chain (or given up after ABORT), just
    // before it posts that the check ended.
    CheckPhase phase() const { return m_phase.load(); }
    bool busy() const { return phase() != CheckPhase::Idle; }

    // Starts checking the chains; false when the list is empty or a check is running.
    bool start(std::vector<ChainPtr> chains);
    // Checking -> aborting: the current chain is cut short, the rest skipped.
    void abort();
    // Shutdown: abort and wait for the thread, however long (it never waits for the page).
    void abortAndWait();

    // The chains of the running (or last) check, in order, with what was found so far.
    std::vector<ChainCheckResult> results() const;
    // The hop report of the last check of a chain (none when it was not checked).
    void record(const ChainPtr& chain, const ChainCheckReport& report);
    std::string hopText(const Chain& chain) const;

private:
    // On the check thread: a chain's check is over.
    void chainChecked(const ChainPtr& chain, const ChainCheckReport& report);

    const ChainChecker& m_checker;
    const ChainStore* m_store;
    UiNotifier& m_page;
    std::atomic<CheckPhase> m_phase{CheckPhase::Idle};
    std::unique_ptr<ChainCheckThread> m_thread;
    mutable std::mutex m_mutex;  // guards the two lists below
    std::vector<ChainCheckResult> m_results;
    std::vector<std::pair<std::weak_ptr<Chain>, std::string>> m_reports;
};

}  // namespace orq::checking
