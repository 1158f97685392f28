#pragma once
// The run of a proxy check: a pool of ProxyCheckThreads over one list of proxies (as many as
// "checks_at_once" of options.ini says, 64 by default, up to 256), thread i taking positions
// i, i+N, i+2N, ... Before the first proxy the checker script and the judges are asked once
// directly; the checks take those that answered in turn, and with none the run checks
// nothing and says why (refusal()). Progress goes to the user interface as typed
// reports (started, finished) that hold the proxy by shared ownership, and a thread-ended
// message as each thread ends. A proxy deleted from the list meanwhile is skipped when its
// turn comes, and one deleted during its check is not counted. Abort stops every thread after
// at most one poll slice of the connection it is waiting on. The proxy list page and the
// headless scheduler both drive a check through ProxyCheckRun.

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "checking/CheckPhase.h"
#include "checking/ProxyChecker.h"
#include "core/Records.h"
#include "engine/net/TunnelSocket.h"
#include "fetch/WebFetch.h"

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

    // What the run is told, on the thread.
    struct Hooks {
        // Asked before each proxy: false skips it (deleted from the list), unreported.
        std::function<bool(const ProxyPtr&)> listed;
        // After each proxy's check, before its finished report is posted.
        std::function<void(const ProxyPtr&)> checked;
        // Just before the thread posts that it has ended.
        std::function<void()> ended;
        // The script or judge for the next proxy; null ends the thread (none answers). Not
        // set: the script URL of the settings.
        std::function<const CheckTarget*()> target;
    };
    void start(Hooks hooks);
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
    Hooks m_hooks;
    std::thread m_thread;
};

// How far a check has come: what the page shows beside the rows while a check runs.
struct CheckTally {
    size_t total = 0;    // proxies handed to the check (less those deleted meanwhile)
    size_t checked = 0;  // proxies finished (good, bad or left alone)
    size_t good = 0;
    size_t bad = 0;
    bool operator==(const CheckTally&) const = default;
};

class ProxyCheckRun {
public:
    // store may be null: then every proxy handed over is checked and counted, and nothing is
    // deleted after the check.
    ProxyCheckRun(const Settings& settings, const ProxyChecker& checker, UiNotifier& page,
                  ProxyStore* store);
    // Aborts a running check and waits for its threads.
    ~ProxyCheckRun();
    ProxyCheckRun(const ProxyCheckRun&) = delete;
    ProxyCheckRun& operator=(const ProxyCheckRun&) = delete;

    // Starts a check of the proxies on threadCount threads (0: "checks_at_once" of the
    // options, at most one per proxy). False when the list is empty, a check is still
    // running, or there is no script or judge to check with (refusal() says so).
    // The reports hold their proxy, so a report outlives even a proxy deleted meanwhile.
    bool start(std::vector<ProxyPtr> proxies, unsigned threadCount = 0);
    // Every thread stops after its current proxy; returns at once.
    void abort();
    // Waits until every thread has ended (the end of a check or of an abort).
    void wait();
    bool running() const { return m_running.load(); }
    // Idle, checking, or aborting (abort() was called and the threads are ending).
    CheckPhase phase() const {
        if (!m_running.load()) return CheckPhase::Idle;
        return m_aborted.load() ? CheckPhase::Aborting : CheckPhase::Checking;
    }
    // abort() was called since the last start().
    bool aborted() const { return m_aborted.load(); }
    // Called once per check on the last thread to end, after the bad proxies were deleted
    // (when the settings say so) and before that thread posts that it has ended. It runs on
    // that checker thread: it must not call start() or wait().
    void setFinished(std::function<void()> finished) { m_finished = std::move(finished); }
    unsigned threadCount() const { return static_cast<unsigned>(m_threads.size()); }
    // The counts of the running (or last) check; proxies deleted from the list meanwhile
    // count nowhere.
    CheckTally tally() const;
    // Why the last start() or run checked nothing: no script or judge set, or none answered.
    // Empty otherwise.
    std::string refusal() const;

private:
    void threadEnded();
    bool listed(const ProxyPtr& proxy);
    void proxyChecked(const ProxyPtr& proxy);
    const CheckTarget* nextTarget();
    void refuse(const char* text);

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
    fetch::FetchCancel m_targetCancel;  // the first question to the script and judges
    std::shared_future<std::vector<CheckTarget>> m_targets;
    std::atomic<size_t> m_turn{0};
    std::atomic<bool> m_aborted{false};
    mutable std::mutex m_refusalMutex;
    std::string m_refusal;
};

}  // namespace orq::checking
