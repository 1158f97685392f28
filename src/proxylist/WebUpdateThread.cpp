#include "proxylist/WebUpdateThread.h"

#include <ctime>

#include "core/Url.h"
#include "proxylist/PageFinder.h"

namespace orq {

WebUpdateThread::WebUpdateThread(Context context) : m_context(context) {}

WebUpdateThread::~WebUpdateThread() {
    cancel();
    join();
}

void WebUpdateThread::start(std::vector<FinderSource> sources) {
    if (m_thread.joinable()) return;
    m_sources = std::move(sources);
    m_failed = false;
    {
        std::lock_guard lock(m_progressMutex);
        m_progress = UpdateProgress{m_sources.size(), 0, 0, {}};
    }
    m_thread = std::thread([this] { run(); });
}

void WebUpdateThread::cancel() {
    m_cancelled = true;
    m_stopFlag = 1;
    std::lock_guard lock(m_connectionMutex);
    if (m_download) m_download->cancel();
}

void WebUpdateThread::join() {
    if (m_thread.joinable()) m_thread.join();
}

void WebUpdateThread::reportProgress() {
    if (!cancelled()) m_context.page.post(ui::UpdateReport::Progress);
}

void WebUpdateThread::sourceFailure() {
    if (cancelled()) return;
    m_context.page.post(ui::UpdateReport::Failed);
    // A certificate or TLS failure says so: the user can tell it from a dead site.
    m_context.events.record(kEventUpdate, m_failureDetail.empty()
                                              ? std::string("PROXY LIST UPDATE FAILED.")
                                              : "PROXY LIST UPDATE FAILED.\n" + m_failureDetail);
    tellListFull();
    m_failed = true;
}

void WebUpdateThread::tellListFull() {
    if (!m_listFull || m_listFullTold || cancelled()) return;
    m_listFullTold = true;
    m_listFullSeen = true;
    m_context.events.record(kEventUpdate, kProxyListFullText);
}

UpdateProgress WebUpdateThread::progress() const {
    std::lock_guard lock(m_progressMutex);
    return m_progress;
}

bool WebUpdateThread::onRunThread() const {
    std::lock_guard lock(m_progressMutex);
    return m_runThread == std::this_thread::get_id();
}

void WebUpdateThread::tellOutcome(const FinderSource& source, SourceOutcome outcome) {
    if (cancelled() || !m_context.sourceDone) return;
    outcome.when = int64_t(std::time(nullptr));
    m_context.sourceDone(source.url, outcome);
}

bool WebUpdateThread::readSource(const FinderSource& stored, size_t& added) {
    SourceOutcome outcome;
    const bool ok = readSource(stored, outcome);
    added = outcome.added;
    return ok;
}

namespace {

const char* healthText(const fetch::FetchResult& result) {
    switch (result.failure) {
        case fetch::FetchFailure::WrongUrl:
            return kHealthWrongUrl;
        case fetch::FetchFailure::HostNotFound:
            return kHealthHostNotFound;
        case fetch::FetchFailure::ConnectionFailed:
            return kHealthConnectionFailed;
        case fetch::FetchFailure::Tls:
            return kHealthTlsFailure;
        default:
            return kHealthNoAnswer;
    }
}

}  // namespace

bool WebUpdateThread::readSource(const FinderSource& stored, SourceOutcome& outcome) {
    outcome = SourceOutcome{};
    m_failureDetail.clear();
    auto fail = [&outcome](const char* why) {
        outcome.failure = why;
        return false;
    };
    const SourceRule source = SourceRule::from(stored);
    Url url;
    if (!parseUrl(source.url, url) || (url.scheme != "http" && url.scheme != "https"))
        return fail(kHealthWrongUrl);

    std::shared_ptr<PageDownload> download = m_context.connector.create(source.url);
    {
        std::lock_guard lock(m_connectionMutex);
        m_download = download;
        if (cancelled()) download->cancel();
    }
    reportProgress();
    if (m_stopFlag.load() != 0) return fail(kHealthConnectionFailed);
    bool connected = false;  // a redirect connects again: the steps are told once
    fetch::FetchResult result = download->run([this, &connected] {
        if (connected) return;
        connected = true;
        reportProgress();  // connected
        reportProgress();  // the request goes out
    });
    {
        std::lock_guard lock(m_connectionMutex);
        m_download.reset();
    }
    if (cancelled()) return true;
    if (!result.ok()) {
        if (result.failure == fetch::FetchFailure::Tls)
            m_failureDetail = fetch::failureText(result);
        return fail(healthText(result));
    }
    if (result.head.empty() && result.body.empty()) return fail(kHealthNoAnswer);
    outcome.httpStatus = result.status;

    // The page is the response as it came: its head, then its body (decoded).
    std::string page = std::move(result.head);
    page += result.body;
    if (page.size() > m_context.maxPageBytes) page.resize(m_context.maxPageBytes);

    // Every proxy of the page first (the count the user sees as found), then the new ones.
    // The result is what one pass against the list would add: each page proxy once, in
    // page order, unless the list holds it.
    ProxyBatch pageProxies;
    findProxiesInPage(std::move(page), source, m_context.countries, pageProxies);
    outcome.ok = true;
    outcome.found = pageProxies.size();
    if (cancelled()) return true;
    ProxyBatch batch;
    m_context.list.prepare(batch);
    for (const FoundProxy& p : pageProxies.proxies()) {
        if (batch.full()) {
            m_listFull = true;
            break;
        }
        if (!batch.contains(p.host, p.port)) batch.add(p);
    }
    if (cancelled()) return true;
    outcome.added = m_context.list.append(batch.proxies());
    if (outcome.added < batch.proxies().size()) m_listFull = true;
    return true;
}

void WebUpdateThread::run() {
    {
        std::lock_guard lock(m_progressMutex);
        m_runThread = std::this_thread::get_id();
    }
    for (const FinderSource& source : m_sources) {
        if (cancelled()) break;
        // A full list ends the run: nothing more can be added.
        ProxyBatch probe;
        m_context.list.prepare(probe);
        if (probe.full()) {
            m_listFull = true;
            break;
        }
        {
            std::lock_guard lock(m_progressMutex);
            m_progress.current = source.url;
        }
        SourceOutcome outcome;
        const bool ok = readSource(source, outcome);
        {
            std::lock_guard lock(m_progressMutex);
            m_progress.current.clear();
            ++m_progress.done;
            m_progress.added += outcome.added;
        }
        tellOutcome(source, outcome);
        if (!ok) {
            sourceFailure();
            m_ended = true;
            return;
        }
        if (cancelled()) break;
        std::string text =
            "PROXY LIST UPDATE SUCCESS.\n" + std::to_string(outcome.added) + " PROXIE(S) ADDED.";
        // An error page is read as a page, but the user sees why it gave nothing.
        if (outcome.httpStatus != 0 && (outcome.httpStatus < 200 || outcome.httpStatus > 299))
            text += "\nHTTP STATUS " + std::to_string(outcome.httpStatus) + ".";
        m_context.events.record(kEventUpdate, text);
        if (!cancelled()) m_context.mainWindow.post(ui::ProxyListChanged{});
    }
    tellListFull();
    if (!cancelled()) {
        m_stopFlag = 1;
        m_context.page.post(ui::UpdateReport::Finished);
        m_context.mainWindow.post(ui::ProxyListChanged{});
    }
    m_ended = true;
}

}  // namespace orq
