#pragma once
// One proxy list update: downloads the sources in use one after the other, finds proxies in
// each page and adds the new ones to the proxy list, reporting progress, failure and the end
// to the finder page and recording one UPDATE event per page.
//
// Each page's proxies go into the list in one step after the page was read, so cancelling
// (which cuts a connect or download short at once) never leaves a page half-added.

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/Records.h"
#include "proxylist/CountryLookup.h"
#include "proxylist/EventRecorder.h"
#include "proxylist/PageConnection.h"
#include "proxylist/ProxyBatch.h"

namespace orq {

class UiNotifier;

class CProxyListWWWUpdateThread {
public:
    // A page is read up to this many bytes; the rest is not downloaded.
    static constexpr size_t kMaxPageBytes = 8u << 20;

    struct Context {
        ProxyListTarget& list;
        const CountryLookup* countries = nullptr;  // null: no locations
        EventRecorder& events;
        UiNotifier& page;        // reports kMsgUpdateReport
        UiNotifier& mainWindow;  // kCmdProxyListChanged
        PageConnector& connector;
        size_t maxPageBytes = kMaxPageBytes;
    };

    explicit CProxyListWWWUpdateThread(Context context);
    ~CProxyListWWWUpdateThread();  // stops the run and waits for the thread
    CProxyListWWWUpdateThread(const CProxyListWWWUpdateThread&) = delete;
    CProxyListWWWUpdateThread& operator=(const CProxyListWWWUpdateThread&) = delete;

    // Starts the run over copies of the sources (the page gives those in use). Once only.
    void start(std::vector<CUpdateUrl> sources);
    // CANCEL: the run stops at once; nothing more is added, reported or recorded.
    void cancel();
    // Waits for the thread to end.
    void join();

    // Every source was read (the stop flag the thread sets at the end).
    bool finished() const { return m_stopFlag.load() == 1 && !m_cancelled.load(); }
    // A source failed (the done event).
    bool failed() const { return m_failed.load(); }
    bool ended() const { return m_ended.load(); }

    // One source, on the calling thread: what the run does for each. Returns false on a
    // source failure. `added` receives the number of proxies added.
    bool readSource(const CUpdateUrl& source, size_t& added);

private:
    void run();
    void sourceFailure();
    bool cancelled() const { return m_cancelled.load(); }
    void post(UiNotifier& to, uint32_t command, intptr_t param);

    Context m_context;
    std::vector<CUpdateUrl> m_sources;
    std::atomic<int> m_stopFlag{0};
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_failed{false};
    std::atomic<bool> m_ended{false};
    std::mutex m_connectionMutex;  // guards m_connection against cancel()
    std::unique_ptr<PageConnection> m_connection;
    std::thread m_thread;
};

}  // namespace orq
