#pragma once
// The thread of a chain check: checks the chains handed to it one after another and tells the
// page about each (started, finished with its hop report) and when it is done or was aborted.
// Chains travel in the messages as shared pointers, so none is freed while a report on it is
// still on its way.

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "checking/ChainCheckMessages.h"
#include "checking/ChainChecker.h"
#include "checking/CheckCancel.h"
#include "core/Records.h"

namespace orq {
class ChainStore;
}

namespace orq::checking {

class ChainCheckThread {
public:
    // With a chain store, a chain deleted from it before its turn is skipped.
    ChainCheckThread(ChainCheckListener& page, std::vector<ChainPtr> chains,
                     const ChainChecker& checker, const ChainStore* store = nullptr);
    // Aborts and waits.
    ~ChainCheckThread();
    ChainCheckThread(const ChainCheckThread&) = delete;
    ChainCheckThread& operator=(const ChainCheckThread&) = delete;

    void start();
    // Cuts the chain being checked short and skips the ones after it.
    void abort() { m_cancel.cancel(); }
    bool aborted() const { return m_cancel.cancelled(); }
    void join();
    bool finished() const { return m_finished.load(); }

private:
    void run();

    ChainCheckListener& m_page;
    std::vector<ChainPtr> m_chains;
    const ChainChecker& m_checker;
    const ChainStore* m_store;
    CheckCancel m_cancel;
    std::atomic<bool> m_finished{false};
    std::thread m_thread;
};

}  // namespace orq::checking
