#pragma once
// One proxy list update: downloads the sources in use one after the other, finds proxies in
// each page and adds the new ones to the proxy list, reporting progress, failure and the end
// through UiNotifier, as every worker does, and recording one UPDATE event per page.
//
// Each page's proxies go into the list in one step after the page was read, so cancelling
// (which cuts a connect or download short at once) never leaves a page half-added.

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/Records.h"
#include "core/UiNotifier.h"
#include "proxylist/CountryLookup.h"
#include "proxylist/EventRecorder.h"
#include "proxylist/PageConnection.h"
#include "proxylist/ProxyBatch.h"
#include "proxylist/SourceHealth.h"

namespace orq {

// How far a run is, for the page's progress bar.
struct UpdateProgress {
    size_t total = 0;     // sources of the run
    size_t done = 0;      // sources read so far (a failed one counts once it failed)
    size_t added = 0;     // proxies added so far
    std::string current;  // URL being read; empty between sources and after the run
    bool operator==(const UpdateProgress&) const = default;
};

// Recorded once when a run finds the proxy list full (it holds the most it may).
inline constexpr const char* kProxyListFullText = "THE PROXY LIST IS FULL";

class WebUpdateThread {
public:
    // A page is read up to this many bytes; the rest is not downloaded.
    static constexpr size_t kMaxPageBytes = 8u << 20;

    struct Context {
        ProxyListTarget& list;
        const CountryLookup* countries = nullptr;  // null: no locations
        EventRecorder& events;
        // Hears how the run goes (ui::UpdateReport: each step, a failure, the end), posted on
        // the run's own thread; the proxy finder handles each before the run goes on.
        UiNotifier& page;
        UiNotifier& mainWindow;  // the proxy list changed
        PageConnector& connector;
        size_t maxPageBytes = kMaxPageBytes;
        // Told of each source's outcome (not of one cut short by CANCEL), on the run's thread.
        std::function<void(const std::string& url, const SourceOutcome&)> sourceDone;
    };

    explicit WebUpdateThread(Context context);
    ~WebUpdateThread();  // stops the run and waits for the thread
    WebUpdateThread(const WebUpdateThread&) = delete;
    WebUpdateThread& operator=(const WebUpdateThread&) = delete;

    // Starts the run over copies of the sources (the page gives those in use). Once only.
    void start(std::vector<FinderSource> sources);
    // CANCEL: the run stops at once; nothing more is added, reported or recorded.
    void cancel();
    // Waits for the thread to end.
    void join();

    // The list could not take every proxy found (told once, as an UPDATE event).
    bool listFull() const { return m_listFullSeen.load(); }
    // Every source was read (the stop flag the thread sets at the end).
    bool finished() const { return m_stopFlag.load() == 1 && !m_cancelled.load(); }
    // A source failed (the done event).
    bool failed() const { return m_failed.load(); }
    bool ended() const { return m_ended.load(); }
    UpdateProgress progress() const;
    // True when called on this run's own thread (its reports are made there).
    bool onRunThread() const;

    // One source, on the calling thread: what the run does for each. Returns false on a
    // source failure. `added` receives the number of proxies added.
    bool readSource(const FinderSource& source, size_t& added);
    // The same, telling what was found and added, or why the source failed.
    bool readSource(const FinderSource& source, SourceOutcome& outcome);

private:
    void run();
    void sourceFailure();
    bool cancelled() const { return m_cancelled.load(); }
    // Reports a step unless the run was cancelled.
    void reportProgress();
    void tellOutcome(const FinderSource& source, SourceOutcome outcome);
    // Records once per run that the list is full, when it was.
    void tellListFull();

    Context m_context;
    std::vector<FinderSource> m_sources;
    std::atomic<int> m_stopFlag{0};
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_failed{false};
    std::atomic<bool> m_ended{false};
    std::atomic<bool> m_listFullSeen{false};
    std::mutex m_connectionMutex;  // guards m_download against cancel()
    std::shared_ptr<PageDownload> m_download;
    std::string m_failureDetail;  // a failed source's words beyond the event's first line
    bool m_listFull = false;      // the list could not take every proxy found
    bool m_listFullTold = false;
    mutable std::mutex m_progressMutex;
    UpdateProgress m_progress;
    std::thread::id m_runThread;  // set by the run itself, under m_progressMutex
    std::thread m_thread;
};

}  // namespace orq
