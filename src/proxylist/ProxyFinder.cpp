#include "proxylist/ProxyFinder.h"

namespace orq {

ProxyFinder::ProxyFinder(Context context) : m_context(std::move(context)) {}

ProxyFinder::~ProxyFinder() {
    stopAndWait();
}

std::vector<std::unique_ptr<WebUpdateThread>> ProxyFinder::takeThreads() {
    if (!m_threads.empty()) m_lastProgress = m_threads.back()->progress();
    std::vector<std::unique_ptr<WebUpdateThread>> threads;
    threads.swap(m_threads);
    return threads;
}

std::vector<std::unique_ptr<WebUpdateThread>> ProxyFinder::takeEndedStopping() {
    std::vector<std::unique_ptr<WebUpdateThread>> ended;
    for (auto it = m_stopping.begin(); it != m_stopping.end();) {
        if ((*it)->ended()) {
            ended.push_back(std::move(*it));
            it = m_stopping.erase(it);
        } else {
            ++it;
        }
    }
    return ended;
}

void ProxyFinder::saveHealth() {
    if (m_context.health) m_context.health->saveIfChanged();
}

ProxyFinder::UpdateResult ProxyFinder::update(const FinderSources& sources) {
    std::unique_lock lock(m_mutex);
    return updateLocked(sources, lock);
}

ProxyFinder::UpdateResult ProxyFinder::updateLocked(const FinderSources& sources,
                                                    std::unique_lock<std::mutex>& lock) {
    if (m_finished) {
        // A run that found the list full says so where the idle text would stand.
        const bool full = !m_threads.empty() && m_threads.back()->listFull();
        m_status = full ? kProxyListFullText : kFinderIdleText;
        m_finished = m_busy = m_running = false;
        const bool check = m_context.checkAutomatically && m_context.checkAutomatically();
        lock.unlock();
        if (check) m_context.mainWindow.post(ui::CheckProxies{true});
        lock.lock();
        return UpdateResult::Finished;
    }
    if (m_busy) return UpdateResult::Busy;
    if (sources.size() == 0) return UpdateResult::NoSources;
    std::vector<FinderSource> inUse = sources.inUse();
    if (inUse.empty()) return UpdateResult::NoSourceInUse;
    // Threads of earlier runs have ended (finished or failed) or were cancelled; let go of
    // those that are done.
    auto old = takeThreads();
    for (auto& t : takeEndedStopping()) old.push_back(std::move(t));
    lock.unlock();
    old.clear();
    lock.lock();
    m_busy = true;
    m_status.clear();
    WebUpdateThread::Context threadContext{m_context.list,       m_context.countries,
                                           m_context.events,     *this,
                                           m_context.mainWindow, m_context.connector};
    if (SourceHealth* health = m_context.health)
        threadContext.sourceDone = [health](const std::string& url, const SourceOutcome& o) {
            health->record(url, o);
        };
    m_lastProgress = UpdateProgress{inUse.size(), 0, 0, {}};
    auto thread = std::make_unique<WebUpdateThread>(threadContext);
    WebUpdateThread* started = thread.get();
    m_threads.push_back(std::move(thread));
    m_running = true;
    // The thread reports back through this object: start it without holding the lock.
    lock.unlock();
    started->start(std::move(inUse));
    lock.lock();
    return UpdateResult::Started;
}

void ProxyFinder::cancel() {
    std::vector<std::unique_ptr<WebUpdateThread>> ended;
    {
        std::lock_guard lock(m_mutex);
        if (m_running) {
            for (auto& t : takeThreads()) {
                t->cancel();
                m_stopping.push_back(std::move(t));
            }
        }
        m_status = kFinderIdleText;
        m_finished = m_busy = m_running = false;
        ended = takeEndedStopping();
    }
    ended.clear();
    saveHealth();
}

void ProxyFinder::stopAndWait() {
    std::vector<std::unique_ptr<WebUpdateThread>> threads;
    {
        std::lock_guard lock(m_mutex);
        threads = takeThreads();
        for (auto& t : m_stopping) threads.push_back(std::move(t));
        m_stopping.clear();
        m_busy = m_running = false;
    }
    for (auto& t : threads) t->cancel();
    threads.clear();
    saveHealth();
}

void ProxyFinder::post(ui::Message message) {
    if (const auto* report = std::get_if<ui::UpdateReport>(&message)) updateReport(*report);
}

bool ProxyFinder::send(ui::Message message) {
    post(std::move(message));
    return true;
}

void ProxyFinder::updateReport(ui::UpdateReport report) {
    {
        std::unique_lock lock(m_mutex);
        // A report of a run that was cancelled (a new one may have started since) is late.
        if (!m_busy || m_threads.empty() || !m_threads.back()->onRunThread()) return;
        m_status = kFinderRunningText;
        if (report == ui::UpdateReport::Failed) {
            m_status = kFinderFailedText;
            m_finished = m_busy = m_running = false;
        } else if (report == ui::UpdateReport::Finished) {
            bool allDone = true;
            for (const auto& t : m_threads) allDone = allDone && t->finished();
            if (allDone) {
                m_finished = true;
                updateLocked(FinderSources{}, lock);  // the finished branch: back to idle
            }
        }
    }
    if (report != ui::UpdateReport::Progress) saveHealth();
    if (m_context.observer) m_context.observer->post(report);
}

void ProxyFinder::startScheduler(int64_t now, const ScheduleRule& update,
                                 const ScheduleRule& check) {
    std::lock_guard lock(m_mutex);
    m_scheduler.start(now, update, check);
}

void ProxyFinder::restartUpdateInterval(int64_t now, const ScheduleRule& update) {
    std::lock_guard lock(m_mutex);
    m_scheduler.restartUpdateInterval(now, update);
}

void ProxyFinder::restartCheckInterval(int64_t now, const ScheduleRule& check) {
    std::lock_guard lock(m_mutex);
    m_scheduler.restartCheckInterval(now, check);
}

std::optional<ProxyFinder::UpdateResult> ProxyFinder::tick(int64_t now, const LocalTime& local,
                                                           const ScheduleRule& update,
                                                           const ScheduleRule& check,
                                                           const FinderSources& sources) {
    FinderScheduler::Due due;
    {
        std::lock_guard lock(m_mutex);
        due = m_scheduler.tick(now, local, update, check);
    }
    std::optional<UpdateResult> result;
    if (due.update) result = this->update(sources);
    if (due.check) m_context.mainWindow.post(ui::CheckProxies{false});
    return result;
}

std::string ProxyFinder::statusText() const {
    std::lock_guard lock(m_mutex);
    return m_status;
}

bool ProxyFinder::busy() const {
    std::lock_guard lock(m_mutex);
    return m_busy;
}

bool ProxyFinder::finished() const {
    std::lock_guard lock(m_mutex);
    return m_finished;
}

UpdateProgress ProxyFinder::progress() const {
    std::lock_guard lock(m_mutex);
    return m_threads.empty() ? m_lastProgress : m_threads.back()->progress();
}

bool ProxyFinder::running() const {
    std::lock_guard lock(m_mutex);
    return m_running;
}

}  // namespace orq
