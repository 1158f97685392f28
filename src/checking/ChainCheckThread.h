#pragma once
// The thread of a chain check: checks the chains handed to it one after another and tells the
// user interface about each (started, finished) and when it is done or was aborted, through
// UiNotifier as every worker does; each chain's hop report goes to the run first (a hook).
// Chains travel in the messages as shared pointers, so none is freed while a report on it is
// still on its way.

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "checking/ChainCheckReport.h"
#include "checking/ChainChecker.h"
#include "checking/CheckCancel.h"
#include "core/Records.h"

namespace orq {
class ChainStore;
class UiNotifier;
}  // namespace orq

namespace orq::checking {

class ChainCheckThread {
public:
    // With a chain store, a chain deleted from it before its turn is skipped.
    ChainCheckThread(UiNotifier& page, std::vector<ChainPtr> chains, const ChainChecker& checker,
                     const ChainStore* store = nullptr);
    // Aborts and waits.
    ~ChainCheckThread();
    ChainCheckThread(const ChainCheckThread&) = delete;
    ChainCheckThread& operator=(const ChainCheckThread&) = delete;

    // What the run is told, on the thread.
    struct Hooks {
        // A chain's check is over, before its finished message is posted.
        std::function<void(const ChainPtr&, const ChainCheckReport&)> checked;
        // Every chain is done (or the check was aborted), before the ended message.
        std::function<void()> ended;
    };
    void start(Hooks hooks = {});
    // Cuts the chain being checked short and skips the ones after it.
    void abort() { m_cancel.cancel(); }
    bool aborted() const { return m_cancel.cancelled(); }
    void join();
    bool finished() const { return m_finished.load(); }

private:
    void run();

    UiNotifier& m_page;
    Hooks m_hooks;
    std::vector<ChainPtr> m_chains;
    const ChainChecker& m_checker;
    const ChainStore* m_store;
    CheckCancel m_cancel;
    std::atomic<bool> m_finished{false};
    std::thread m_thread;
};

}  // namespace orq::checking
