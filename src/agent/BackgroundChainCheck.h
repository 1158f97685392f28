#pragma once
// Running chains checked in the background every N minutes (options.ini, off by default), on
// a thread of its own, with the chain checker's walk: a default chain that fails is handed
// over as a request's failed chain would be (the next chain in rotation, or all requests
// blocked, as the chain settings say) before a request meets it; a chain that passes again is
// noted. Every result goes to the health book, where the chain list's tooltip and the
// rotation's FASTEST choice read it.
//
// The agent's one-second tick drives it with a steady clock, so tests give their own times.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "checking/ChainChecker.h"
#include "checking/CheckCancel.h"
#include "core/Records.h"

namespace orq {
class ChainStore;
class EventLogFormatter;
class Settings;
class UiNotifier;
}  // namespace orq

namespace orq::engine {
class Engine;
}

namespace orq::agent {

class BackgroundChainCheck {
public:
    BackgroundChainCheck(engine::Engine& engine, ChainStore& chains, const CountryTable& countries,
                         checking::ChainHealthBook& health, UiNotifier& ui);
    // Cuts a round short and waits for it.
    ~BackgroundChainCheck();
    BackgroundChainCheck(const BackgroundChainCheck&) = delete;
    BackgroundChainCheck& operator=(const BackgroundChainCheck&) = delete;

    // nowMs: a steady clock. The first round comes N minutes after the option was found on,
    // each next one N minutes after the one before began; a round still under way is not
    // started again.
    void tick(int64_t nowMs);
    // The running chains are checked now (unless a round is under way); false when it was.
    bool checkNow();
    bool running() const { return m_running.load(); }
    // Rounds finished since the start.
    uint64_t rounds() const { return m_rounds.load(); }
    // The chain checker it uses (tests point its options elsewhere).
    checking::ChainChecker& checker() { return m_checker; }
    // Shutdown: the round under way stops and its thread ends; no round starts after.
    void stop();

private:
    void round(std::vector<ChainPtr> chains);
    void judge(const ChainPtr& chain, const checking::ChainHealth& health,
               const std::optional<checking::ChainHealth>& before);

    engine::Engine& m_engine;
    ChainStore& m_chains;
    const Settings& m_settings;
    EventLogFormatter& m_log;
    UiNotifier& m_ui;
    checking::ChainHealthBook& m_health;
    checking::ChainChecker m_checker;
    checking::CheckCancel m_cancel;
    std::mutex m_mutex;  // guards the thread's start and join
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stopped{false};
    std::atomic<uint64_t> m_rounds{0};
    std::optional<int64_t> m_lastRoundMs;  // tick's own: when the interval began
};

}  // namespace orq::agent
