#pragma once
// What the proxy finder page does without being a page: the UPDATE / CANCEL flow over one
// web update thread, its reports, the status text, and the scheduler tick that starts the
// update and asks for the check of all proxies. The desktop page shows what it reports; the
// headless agent calls tick() every 10 seconds.
//
// Safe on any thread: the update thread's reports arrive here directly (this object is the
// update thread's UiNotifier), and are passed on to an optional observer.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/UiNotifier.h"
#include "proxylist/FinderScheduler.h"
#include "proxylist/FinderSources.h"
#include "proxylist/WebUpdateThread.h"

namespace orq {

inline constexpr const char* kFinderIdleText = "CLICK 'UPDATE' BUTTON TO START PROXY LIST UPDATE.";
inline constexpr const char* kFinderRunningText =
    "CLICK 'CANCEL' BUTTON IF YOU NEED TO TERMINATE PROXY LIST UPDATE.";
inline constexpr const char* kFinderFailedText =
    "CHECK YOUR INTERNET CONNECTION AND CLICK 'UPDATE' BUTTON TO START PROXY LIST UPDATE.";
inline constexpr const char* kNoSourcesText =
    "YOUR URLS LIST IS EMPTY. YOU NEED TO ADD URL(S) WITH PROXY LISTS.";
inline constexpr const char* kNoSourceInUseText =
    "YOU NEED TO SELECT AT LEAST ONE URL FOR PROXY LIST UPDATING.";
inline constexpr const char* kAbortUpdateQuestion = "DO YOU WANT TO ABORT UPDATING?";
inline constexpr const char* kCountryFileWarning =
    "FILE COUNTRY.DAT IS MISSED OR CORRUPTED, PROXY LOCATION CAN'T BE ADDED WHILE PROXIES "
    "UPDATING";

class ProxyFinder : public UiNotifier {
public:
    struct Context {
        ProxyListTarget& list;
        const CountryLookup* countries = nullptr;
        EventRecorder& events;
        UiNotifier& mainWindow;  // the check of unknown (or all) proxies
        PageConnector& connector;
        std::function<bool()> checkAutomatically;  // "CHECK PROXIES AUTOMATICALLY"
        UiNotifier* observer = nullptr;            // the page, posted every report
        SourceHealth* health = nullptr;            // each source's outcome, kept when set
    };
    enum class UpdateResult { Started, NoSources, NoSourceInUse, Busy, Finished };

    explicit ProxyFinder(Context context);
    ~ProxyFinder() override;  // stops the update thread and waits for it

    // UPDATE (button, Enter or scheduler) over the page's sources.
    UpdateResult update(const FinderSources& sources);
    // CANCEL after the user said yes (or with nothing running): the update stops at once.
    // The caller does not wait for the thread: a download gives up within one receive
    // slice, but a name lookup in progress cannot be cut short. Such a thread adds, reports
    // and records nothing more, and is joined later.
    void cancel();
    // Shutdown: the update stops and its thread is waited for.
    void stopAndWait();

    // The update thread's reports (ui::UpdateReport), on its thread, handled at once.
    void post(ui::Message message) override;
    bool send(ui::Message message) override;

    // The scheduler: at creation, when its settings were applied, and every 10 seconds.
    void startScheduler(int64_t now, const ScheduleRule& update, const ScheduleRule& check);
    void restartUpdateInterval(int64_t now, const ScheduleRule& update);
    void restartCheckInterval(int64_t now, const ScheduleRule& check);
    // Returns what the update start gave when the schedule fired it.
    std::optional<UpdateResult> tick(int64_t now, const LocalTime& local,
                                     const ScheduleRule& update, const ScheduleRule& check,
                                     const FinderSources& sources);

    std::string statusText() const;
    bool busy() const;
    bool finished() const;
    bool running() const;
    // The run in progress (or the last one): sources done of N, proxies added so far.
    UpdateProgress progress() const;

private:
    void updateReport(ui::UpdateReport report);
    UpdateResult updateLocked(const FinderSources& sources, std::unique_lock<std::mutex>& lock);
    std::vector<std::unique_ptr<WebUpdateThread>> takeThreads();
    void saveHealth();
    // The cancelled threads that have ended, to be joined without the lock.
    std::vector<std::unique_ptr<WebUpdateThread>> takeEndedStopping();

    Context m_context;
    mutable std::mutex m_mutex;
    std::string m_status = kFinderIdleText;
    bool m_busy = false;
    bool m_finished = false;
    bool m_running = false;
    std::vector<std::unique_ptr<WebUpdateThread>> m_threads;
    std::vector<std::unique_ptr<WebUpdateThread>> m_stopping;  // cancelled
    UpdateProgress m_lastProgress;                             // of the run whose thread was let go
    FinderScheduler m_scheduler;
};

}  // namespace orq
