#pragma once
// The chain page's check, without its window: idle, checking or aborting; the check list and
// its thread; and the hop report of each chain's last check. Used on one thread (the page's);
// the check thread reaches the page only through the listener's messages.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "checking/ChainCheckMessages.h"
#include "checking/CheckPhase.h"
#include "core/Records.h"

namespace orq {
class ChainStore;
}

namespace orq::checking {

class ChainChecker;
class ChainCheckThread;

class ChainCheckRun {
public:
    ChainCheckRun(const ChainChecker& checker, const ChainStore* store);
    // Aborts a running check and waits for its thread.
    ~ChainCheckRun();
    ChainCheckRun(const ChainCheckRun&) = delete;
    ChainCheckRun& operator=(const ChainCheckRun&) = delete;

    CheckPhase phase() const { return m_phase; }
    bool busy() const { return m_phase != CheckPhase::Idle; }
    const std::vector<ChainPtr>& checkList() const { return m_list; }

    // Starts checking the chains; false when the list is empty or a check is running.
    bool start(std::vector<ChainPtr> chains, ChainCheckListener& listener);
    // Checking -> aborting: the current chain is cut short, the rest skipped.
    void abort();
    // The thread reported the end: back to idle, the list emptied.
    void finish();
    // Shutdown: abort and wait for the thread, however long (it never waits for the page).
    void abortAndWait();

    // The hop report of the last check of a chain (none when it was not checked).
    void record(const ChainPtr& chain, const ChainCheckReport& report);
    std::string hopText(const Chain& chain) const;

private:
    const ChainChecker& m_checker;
    const ChainStore* m_store;
    CheckPhase m_phase = CheckPhase::Idle;
    std::vector<ChainPtr> m_list;
    std::unique_ptr<ChainCheckThread> m_thread;
    std::vector<std::pair<std::weak_ptr<Chain>, std::string>> m_reports;
};

}  // namespace orq::checking
