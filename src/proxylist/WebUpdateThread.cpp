#include "proxylist/WebUpdateThread.h"

#include <ctime>

#include "core/Addresses.h"
#include "engine/Resolve.h"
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
    if (m_connection) m_connection->cancel();
}

void WebUpdateThread::join() {
    if (m_thread.joinable()) m_thread.join();
}

void WebUpdateThread::reportProgress() {
    if (!cancelled()) m_context.page.updateReport(ui::UpdateReport::Progress);
}

void WebUpdateThread::sourceFailure() {
    if (cancelled()) return;
    m_context.page.updateReport(ui::UpdateReport::Failed);
    m_context.events.record(kEventUpdate, "PROXY LIST UPDATE FAILED.");
    m_failed = true;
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

bool WebUpdateThread::readSource(const FinderSource& stored, SourceOutcome& outcome) {
    outcome = SourceOutcome{};
    auto fail = [&outcome](const char* why) {
        outcome.failure = why;
        return false;
    };
    const SourceRule source = SourceRule::from(stored);
    std::string host;
    uint32_t port = 0;
    if (!splitUrl(source.url, host, port)) return fail(kHealthWrongUrl);
    std::string address;
    if (!engine::resolveToDotted(host, address)) return fail(kHealthHostNotFound);

    {
        std::lock_guard lock(m_connectionMutex);
        m_connection = m_context.connector.create(address, port);
        if (cancelled()) m_connection->cancel();
    }
    reportProgress();
    if (m_stopFlag.load() != 0 || !m_connection->connect()) return fail(kHealthConnectionFailed);
    reportProgress();
    const std::string request = buildUpdateRequest(source.url, host);
    reportProgress();

    std::string page;
    if (m_connection->send(request) <= 0 || m_connection->receive(page) <= 0)
        return fail(kHealthNoAnswer);
    // Further pieces until the server closes, a receive times out, or the page is as large
    // as we keep.
    while (page.size() < m_context.maxPageBytes && m_connection->receive(page) > 0) {
    }
    if (page.size() > m_context.maxPageBytes) page.resize(m_context.maxPageBytes);
    {
        std::lock_guard lock(m_connectionMutex);
        m_connection.reset();
    }
    if (cancelled()) return true;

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
        if (batch.full()) break;
        if (!batch.contains(p.host, p.port)) batch.add(p);
    }
    if (cancelled()) return true;
    outcome.added = m_context.list.append(batch.proxies());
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
        if (probe.full()) break;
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
            {
                std::lock_guard lock(m_connectionMutex);
                m_connection.reset();
            }
            sourceFailure();
            m_ended = true;
            return;
        }
        if (cancelled()) break;
        m_context.events.record(
            kEventUpdate,
            "PROXY LIST UPDATE SUCCESS.\n" + std::to_string(outcome.added) + " PROXIE(S) ADDED.");
        if (!cancelled()) m_context.mainWindow.post(ui::ProxyListChanged{});
    }
    if (!cancelled()) {
        m_stopFlag = 1;
        m_context.page.updateReport(ui::UpdateReport::Finished);
        m_context.mainWindow.post(ui::ProxyListChanged{});
    }
    m_ended = true;
}

}  // namespace orq
