#pragma once
// The run of a proxy check: a pool of 1 to 3 ProxyCheckThreads over one list of proxies,
// thread i taking positions i, i+N, i+2N, ... Progress goes to the user interface as typed
// reports (started, finished) that hold the proxy by shared ownership, and command 2044 as
// each thread ends. Abort stops every thread after at most one poll slice
// of the connection it is waiting on. The proxy list page and the headless scheduler both
// drive a check through ProxyCheckRun.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "checking/ProxyChecker.h"
#include "core/Records.h"
#include "engine/TunnelSocket.h"

namespace orq {
class UiNotifier;
class ProxyStore;
}  // namespace orq

namespace orq::checking {

class ProxyCheckRun;

class ProxyCheckThread {
public:
    ProxyCheckThread(UiNotifier& page, const Settings& settings,
                     std::shared_ptr<const std::vector<ProxyPtr>> proxies,
                     const ProxyChecker& checker, size_t startIndex, size_t step);
    ~ProxyCheckThread();
    ProxyCheckThread(const ProxyCheckThread&) = delete;
    ProxyCheckThread& operator=(const ProxyCheckThread&) = delete;

    // Runs the thread; `checked` is called on it after each proxy, before its report is
    // posted; `ended` just before it posts 2044.
    void start(std::function<void(const Proxy&)> checked, std::function<void()> ended);
    // Stops after the current proxy, whose waits give up at their next poll.
    void abort();
    void join();

    // The proxy being checked, or null.
    ProxyPtr currentProxy() const;
    size_t startIndex() const { return m_startIndex; }
    size_t step() const { return m_step; }

private:
    void run();

    UiNotifier& m_page;
    const Settings& m_settings;
    std::shared_ptr<const std::vector<ProxyPtr>> m_proxies;
    const ProxyChecker& m_checker;
    mutable std::mutex m_currentMutex;
    ProxyPtr m_current;
    std::atomic<bool> m_abort{false};
    size_t m_startIndex;
    size_t m_step;
    bool m_done = false;
    engine::TunnelSocket m_socket;
    std::function<void(const Proxy&)> m_checked;
    std::function<void()> m_ended;
    std::thread m_thread;
};

// How far a check has come: what the page shows beside the rows while a check runs.
struct CheckTally {
    size_t total = 0;    // proxies handed to the check
    size_t checked = 0;  // proxies finished (good, bad or left alone)
    size_t good = 0;
    size_t bad = 0;
    bool operator==(const CheckTally&) const = default;
};

class ProxyCheckRun {
public:
    // store may be null: then nothing is deleted after the check.
    ProxyCheckRun(const Settings& settings, const ProxyChecker& checker, UiNotifier& page,
                  ProxyStore* store);
    // Aborts a running check and waits for its threads.
    ~ProxyCheckRun();
    ProxyCheckRun(const ProxyCheckRun&) = delete;
    ProxyCheckRun& operator=(const ProxyCheckRun&) = delete;

    // Starts a check of the proxies on threadCount threads (0: "CHECK THREADS NUMBER",
    // brought into 1 to 3). False when the list is empty or a check is still running.
    // The run holds the proxies until the next start, so the addresses posted with
    // 10004/10003 stay valid while the user interface handles them.
    bool start(std::vector<ProxyPtr> proxies, unsigned threadCount = 0);
    // Every thread stops after its current proxy; returns at once.
    void abort();
    // Waits until every thread has ended (the end of a check or of an abort).
    void wait();
    bool running() const { return m_running.load(); }
    // Called once per check on the last thread to end, after the bad proxies were deleted
    // (when the settings say so) and before that thread posts its 2044. It runs on that
    // checker thread: it must not call start() or wait().
    void setFinished(std::function<void()> finished) { m_finished = std::move(finished); }
    unsigned threadCount() const { return static_cast<unsigned>(m_threads.size()); }
    // The counts of the running (or last) check.
    CheckTally tally() const;

private:
    void threadEnded();
    void proxyChecked(const Proxy& proxy);

    const Settings& m_settings;
    const ProxyChecker& m_checker;
    UiNotifier& m_page;
    ProxyStore* m_store;
    std::function<void()> m_finished;
    std::vector<std::unique_ptr<ProxyCheckThread>> m_threads;
    std::atomic<unsigned> m_live{0};
    std::atomic<size_t> m_total{0};
    std::atomic<size_t> m_checked{0};
    std::atomic<size_t> m_good{0};
    std::atomic<size_t> m_bad{0};
    std::atomic<bool> m_running{false};
};

}  // namespace orq::checking
