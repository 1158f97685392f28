#include "agent/BackgroundChainCheck.h"

#include "core/ChainStore.h"
#include "core/EventLogFormatter.h"
#include "core/Settings.h"
#include "core/UiNotifier.h"
#include "engine/Engine.h"

namespace orq::agent {

using checking::ChainHealth;

BackgroundChainCheck::BackgroundChainCheck(engine::Engine& engine, ChainStore& chains,
                                           const CountryTable& countries,
                                           checking::ChainHealthBook& health, UiNotifier& ui)
    : m_engine(engine),
      m_chains(chains),
      m_settings(engine.context().settings),
      m_log(engine.context().log),
      m_ui(ui),
      m_health(health),
      m_checker(engine.context(), countries, &health) {}

BackgroundChainCheck::~BackgroundChainCheck() {
    stop();
}

void BackgroundChainCheck::tick(int64_t nowMs) {
    const uint32_t minutes = m_settings.chainCheckMinutes.load();
    if (minutes == 0) {
        m_lastRoundMs.reset();
        return;
    }
    if (!m_lastRoundMs) {
        m_lastRoundMs = nowMs;
        return;
    }
    if (nowMs - *m_lastRoundMs < int64_t(minutes) * 60000) return;
    if (checkNow()) m_lastRoundMs = nowMs;
}

bool BackgroundChainCheck::checkNow() {
    std::lock_guard lock(m_mutex);
    if (m_stopped.load() || m_running.load() || m_settings.shuttingDown()) return false;
    // The thread of the round before has reported its end: it only has to return.
    if (m_thread.joinable()) m_thread.join();
    std::vector<ChainPtr> running;
    for (const ChainPtr& chain : m_chains.snapshot())
        if (chain->state.load() == kChainRunning) running.push_back(chain);
    m_running.store(true);
    m_thread = std::thread([this, chains = std::move(running)]() mutable {
        round(std::move(chains));
        // Idle before the count moves: whoever sees the round counted may start the next.
        m_running.store(false);
        ++m_rounds;
    });
    return true;
}

void BackgroundChainCheck::stop() {
    std::lock_guard lock(m_mutex);
    m_stopped.store(true);
    m_cancel.cancel();
    if (m_thread.joinable()) m_thread.join();
}

void BackgroundChainCheck::round(std::vector<ChainPtr> chains) {
    bool checked = false;
    for (const ChainPtr& chain : chains) {
        if (m_cancel.cancelled() || m_settings.shuttingDown()) break;
        // Stopped (or deleted) since the round began: nothing runs to be checked.
        if (chain->state.load() != kChainRunning || m_chains.findById(chain->id) != chain) continue;
        const ChainHealth health = m_checker.checkRunningChain(*chain, &m_cancel);
        if (m_cancel.cancelled()) break;
        const std::optional<ChainHealth> before = m_health.find(*chain);
        m_health.record(chain, health);
        judge(chain, health, before);
        checked = true;
    }
    // The chain list shows the figures in its tooltips.
    if (checked) m_ui.post(ui::ListenerStateChanged{});
}

void BackgroundChainCheck::judge(const ChainPtr& chain, const ChainHealth& health,
                                 const std::optional<ChainHealth>& before) {
    const EventListener listener = EventListener::of(*chain);
    const bool failedBefore = before && !before->passed;
    if (health.passed) {
        if (failedBefore)
            m_log.log(kEventCheck, nullptr, &listener, nullptr,
                      "PROXY CHAIN PASSES ITS BACKGROUND CHECK AGAIN");
        return;
    }
    const bool isDefault = chain->defaultFlag.load() != 0;
    // A chain that keeps failing is told once; a default chain each time its failure is
    // acted on.
    if (failedBefore && !isDefault) return;
    m_log.log(kEventError, nullptr, &listener, nullptr,
              "PROXY CHAIN FAILED ITS BACKGROUND CHECK\npath: " + health.path);
    if (!isDefault) return;
    const engine::Engine::TestFailure outcome = m_engine.chainFailedItsTest(chain);
    switch (outcome.action) {
        case engine::Engine::TestFailure::Action::HandedOver:
            m_log.log(kEventError, nullptr, &listener, nullptr,
                      "DEFAULT PROXY CHAIN CHANGED TO " + outcome.next->name + ".");
            break;
        case engine::Engine::TestFailure::Action::Blocked:
            m_log.log(kEventError, nullptr, &listener, nullptr,
                      "ALL REQUESTS BLOCKED AFTER THE BACKGROUND CHECK OF THE PROXY CHAIN.");
            break;
        case engine::Engine::TestFailure::Action::Kept:
            break;
    }
}

}  // namespace orq::agent
