#pragma once
// The thread of a chain check: checks the chains handed to it one after another, posting
// 10006 before and 10005 after each chain (parameter: the chain's address) and command 2045
// when it is done or was aborted.

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "checking/ChainChecker.h"
#include "core/Records.h"

namespace orq {
class UiNotifier;
}

namespace orq::checking {

class CCheckServiceThread {
public:
    CCheckServiceThread(UiNotifier& page, std::vector<ServicePtr> chains,
                        const ChainChecker& checker);
    // Aborts and waits.
    ~CCheckServiceThread();
    CCheckServiceThread(const CCheckServiceThread&) = delete;
    CCheckServiceThread& operator=(const CCheckServiceThread&) = delete;

    void start();
    // The chain being checked is finished; the ones after it are skipped.
    void abort() { m_abort.store(true); }
    void join();
    bool finished() const { return m_finished.load(); }

private:
    void run();

    UiNotifier& m_page;
    std::vector<ServicePtr> m_chains;
    const ChainChecker& m_checker;
    std::atomic<bool> m_abort{false};
    std::atomic<bool> m_finished{false};
    std::thread m_thread;
};

}  // namespace orq::checking
