#include "checking/ProxyCheckThread.h"

#include <sys/resource.h>

#include <algorithm>

#include "core/Options.h"
#include "core/ProxyFactsStore.h"
#include "core/ProxyStore.h"
#include "core/Settings.h"
#include "core/UiNotifier.h"

namespace orq::checking {

ProxyCheckThread::ProxyCheckThread(UiNotifier& page, const Settings& settings,
                                   std::shared_ptr<const std::vector<ProxyPtr>> proxies,
                                   const ProxyChecker& checker, size_t startIndex, size_t step)
    : m_page(page),
      m_settings(settings),
      m_proxies(std::move(proxies)),
      m_checker(checker),
      m_startIndex(startIndex),
      m_step(std::max<size_t>(step, 1)),
      m_socket(&settings) {
    m_socket.checking = true;
}

ProxyCheckThread::~ProxyCheckThread() {
    abort();
    join();
}

void ProxyCheckThread::start(Hooks hooks) {
    m_hooks = std::move(hooks);
    m_thread = std::thread([this] { run(); });
}

void ProxyCheckThread::join() {
    if (m_thread.joinable()) m_thread.join();
}

void ProxyCheckThread::abort() {
    // The flag first: the thread re-reads it after clearing the socket's cancel flag, so
    // one of the two always stops it.
    m_abort.store(true);
    m_socket.cancel.store(1);
    std::lock_guard lock(m_currentMutex);
    if (m_current) m_current->cancel.store(true);
}

ProxyPtr ProxyCheckThread::currentProxy() const {
    std::lock_guard lock(m_currentMutex);
    return m_current;
}

void ProxyCheckThread::run() {
    m_done = false;
    ProxyPtr last;
    for (size_t i = m_startIndex; i < m_proxies->size() && !m_abort.load(); i += m_step) {
        const ProxyPtr& proxy = (*m_proxies)[i];
        if (m_hooks.listed && !m_hooks.listed(proxy)) continue;
        const CheckTarget* target = m_hooks.target ? m_hooks.target() : nullptr;
        if (m_hooks.target && !target) break;
        m_socket.cancel.store(0);
        if (m_abort.load()) break;
        {
            std::lock_guard lock(m_currentMutex);
            m_current = proxy;
        }
        m_page.post(ui::ProxyCheckReport{ui::ProxyCheckReport::Step::Started, proxy});
        if (target)
            m_checker.checkOneProxy(*proxy, m_socket, *target);
        else
            m_checker.checkOneProxy(*proxy, m_socket);
        if (m_hooks.checked) m_hooks.checked(proxy);
        m_page.post(ui::ProxyCheckReport{ui::ProxyCheckReport::Step::Finished, proxy});
        last = proxy;
        m_done = true;
    }
    if (m_done && last) last->cancel.store(false);
    {
        std::lock_guard lock(m_currentMutex);
        m_current.reset();
    }
    m_done = false;
    m_socket.close();
    if (m_hooks.ended) m_hooks.ended();
    m_page.post(ui::ProxyCheckThreadEnded{});
}

ProxyCheckRun::ProxyCheckRun(const Settings& settings, const ProxyChecker& checker,
                             UiNotifier& page, ProxyStore* store)
    : m_settings(settings), m_checker(checker), m_page(page), m_store(store) {}

ProxyCheckRun::~ProxyCheckRun() {
    abort();
    wait();
}

namespace {

// Each check holds up to seven descriptors at once (six probes and the GET's). The usual soft
// limit of 1024 would make sockets fail, and proxies BAD, at 256 checks at once: the limit is
// raised toward the hard one as far as the run needs.
void makeRoomForDescriptors(unsigned checks) {
    constexpr rlim_t kPerCheck = 8, kOthers = 512;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    const rlim_t wanted = std::min<rlim_t>(limit.rlim_max, kOthers + kPerCheck * checks);
    if (limit.rlim_cur >= wanted) return;
    limit.rlim_cur = wanted;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

// "DELETE PROXIES BAD IN N CHECKS IN A ROW": the proxies whose last n results were all bad,
// unless a chain uses them.
void deleteBadInARow(ProxyStore& store, const ProxyFactsStore& facts, size_t n) {
    std::vector<ProxyPtr> doomed;
    for (const ProxyPtr& proxy : store.snapshot()) {
        if (proxy->isPlaceholder()) continue;
        const auto kept = facts.facts(factsKey(proxy->host, proxy->port));
        if (!kept || kept->badInARow() < n) continue;
        std::vector<ChainPtr> chains;
        store.chainsUsing(proxy->id, chains);
        if (chains.empty()) doomed.push_back(proxy);
    }
    if (!doomed.empty()) store.deleteEntries(doomed);
}

}  // namespace

bool ProxyCheckRun::start(std::vector<ProxyPtr> proxies, unsigned threadCount) {
    if (proxies.empty() || m_running.load()) return false;
    wait();  // joins the threads of the previous check
    m_threads.clear();
    {
        std::lock_guard lock(m_refusalMutex);
        m_refusal.clear();
    }
    std::vector<CheckTarget> targets = checkTargets(m_settings);
    if (targets.empty()) {
        // Checking without one would only mark every proxy BAD.
        refuse(kNoCheckTargetText);
        return false;
    }
    if (threadCount == 0) threadCount = m_settings.checksAtOnce.load();
    threadCount = std::clamp(threadCount, 1u, kMaxChecksAtOnce);
    threadCount = std::min<unsigned>(threadCount, unsigned(proxies.size()));
    makeRoomForDescriptors(threadCount);
    auto list = std::make_shared<const std::vector<ProxyPtr>>(std::move(proxies));
    for (unsigned i = 0; i < threadCount; ++i) {
        m_threads.push_back(std::make_unique<ProxyCheckThread>(m_page, m_settings, list, m_checker,
                                                               i, threadCount));
    }
    m_total.store(list->size());
    m_checked.store(0);
    m_good.store(0);
    m_bad.store(0);
    m_live.store(threadCount);
    m_aborted.store(false);
    m_running.store(true);
    m_turn.store(0);
    m_targetCancel.reset();
    // Asked once, off the caller's thread: the first proxy's check waits for the answers.
    m_targets = std::async(std::launch::async, [this, targets = std::move(targets)] {
                    std::vector<CheckTarget> answering =
                        answeringTargets(targets, m_settings, &m_targetCancel);
                    if (answering.empty() && !m_aborted.load()) refuse(kNoTargetAnswersText);
                    return answering;
                }).share();
    for (auto& thread : m_threads)
        thread->start({[this](const ProxyPtr& proxy) { return listed(proxy); },
                       [this](const ProxyPtr& proxy) { proxyChecked(proxy); },
                       [this] { threadEnded(); }, [this] { return nextTarget(); }});
    return true;
}

const CheckTarget* ProxyCheckRun::nextTarget() {
    const std::vector<CheckTarget>& targets = m_targets.get();
    if (targets.empty()) return nullptr;
    return &targets[m_turn.fetch_add(1) % targets.size()];
}

void ProxyCheckRun::refuse(const char* text) {
    {
        std::lock_guard lock(m_refusalMutex);
        m_refusal = text;
    }
    m_checker.logRefusal(text);
}

std::string ProxyCheckRun::refusal() const {
    std::lock_guard lock(m_refusalMutex);
    return m_refusal;
}

bool ProxyCheckRun::listed(const ProxyPtr& proxy) {
    if (!m_store || m_store->findById(proxy->id) == proxy) return true;
    --m_total;
    return false;
}

void ProxyCheckRun::proxyChecked(const ProxyPtr& proxy) {
    // Deleted during its check: the page shows it nowhere, so it counts nowhere either.
    if (m_store && m_store->findById(proxy->id) != proxy) {
        --m_total;
        return;
    }
    const uint8_t state = proxy->state.load();
    if (state == kProxyGood) ++m_good;
    if (state == kProxyBad) ++m_bad;
    ++m_checked;
}

CheckTally ProxyCheckRun::tally() const {
    return {m_total.load(), m_checked.load(), m_good.load(), m_bad.load()};
}

void ProxyCheckRun::abort() {
    m_aborted.store(true);
    m_targetCancel.cancel();
    for (auto& thread : m_threads) thread->abort();
}

void ProxyCheckRun::wait() {
    for (auto& thread : m_threads) thread->join();
}

void ProxyCheckRun::threadEnded() {
    if (m_live.fetch_sub(1) != 1) return;
    if (m_store && m_settings.deleteBadProxiesAutomatically.load()) {
        m_store->deleteUnusedBadProxies();
    }
    const uint32_t inARow = m_settings.deleteBadInARow.load();
    if (m_store && inARow > 0 && m_checker.facts())
        deleteBadInARow(*m_store, *m_checker.facts(), inARow);
    m_running.store(false);
    if (m_finished) m_finished();
}

}  // namespace orq::checking
