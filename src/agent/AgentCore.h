#pragma once
// What the main window does without being a window: owns the settings, the stores, the event
// log and the engine; runs the start-up and shutdown sequences, TURN ON/OFF, the commands the
// workers send to the main window and the 1-second status refresh. The headless agent drives
// it from its main loop; the desktop program from its main window.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "agent/AutoSave.h"
#include "agent/BackgroundChainCheck.h"
#include "agent/SystemProxyFollower.h"
#include "agent/TrafficSampler.h"
#include "checking/ChainHealth.h"
#include "checking/ProxyCheckThread.h"
#include "checking/ProxyChecker.h"
#include "core/ChainStore.h"
#include "core/CountryTable.h"
#include "core/EventLogFormatter.h"
#include "core/EventLogStore.h"
#include "core/MessageSink.h"
#include "core/ProxyFactsStore.h"
#include "core/ProxyStore.h"
#include "core/Settings.h"
#include "core/UiNotifier.h"
#include "engine/Engine.h"
#include "proxylist/FinderService.h"
#include "routing/RuleBook.h"

namespace orq::platform {
class Autostart;
}

namespace orq::agent {

// The tray icons of the status refresh.
enum class TrayIcon {
    Working,  // ON, listening, connected, every default chain running
    Off,
    Partial,  // as Working, but some default chain is not running
};

// The scheduler runs every 10 seconds.
inline constexpr int kSchedulerTickSeconds = 10;

struct TrayStatus {
    TrayIcon icon = TrayIcon::Off;
    std::string tooltip;
    // Why the agent is ON but its listen port is not served ("PORT 8080 IS IN USE"); empty
    // while it listens, and while it is OFF.
    std::string notListening;
    // Why a failed chain turned the agent OFF ("PROXY CHAIN name FAILED"), from the block
    // until TURN ON; empty otherwise.
    std::string blocked;
    // The whole agent's current rates, as the window's toolbar shows them: "RECEIVED 1.2 MB/S,
    // SENT 30.0 KB/S, 3 OPEN"; empty before the first traffic sample.
    std::string rates;
    // What the window's status line says of it (empty while nothing is blocked).
    std::string blockedText() const;
};

// The reason text of TrayStatus::notListening for a start of `port` that failed with `error`.
std::string notListeningReason(uint32_t port, int error);

class AgentCore {
public:
    // messages: where load and save errors are shown; ui: where worker notifications go.
    AgentCore(std::string dataDir, MessageSink& messages, UiNotifier& ui);
    ~AgentCore();
    AgentCore(const AgentCore&) = delete;
    AgentCore& operator=(const AgentCore&) = delete;

    // Copies the shipped country files into the data directory when they are missing there.
    static void installShippedFiles(const std::string& dataDir, const std::string& shippedDir);
    // The folder of the shipped country files: next to an installed executable, else the
    // source tree's resources.
    static std::string shippedCountriesDir();

    // The desktops' proxy settings that SET and REMOVE change and that exit puts back;
    // tests give their own before startUp().
    void setDesktopProxy(std::unique_ptr<browser::SystemProxy> desktops);
    SystemProxyFollower& systemProxy() { return *m_systemProxy; }

    // Where applying the default settings writes the autostart entry (none by default).
    void setAutostart(platform::Autostart* autostart) { m_settings.setAutostart(autostart); }

    // The start-up sequence: leftovers of an interrupted save removed, countries, settings,
    // proxies, chains (server and chain threads), the listeners that should run, logs, one
    // status refresh.
    void startUp();
    // Work to stop before anything is saved (checks, updates): run at step 5 of shutdown.
    void addStopWorkHook(std::function<void()> hook) { m_stopWork.push_back(std::move(hook)); }
    // What the shutdown writes: every data file (the exit), or only the files whose contents
    // changed since they were last written (a reload, which then reads the others back as
    // they are on disk).
    enum class ExitSave { Everything, Changed };
    // The shutdown sequence: every thread ended, the data files saved. Runs once; false when
    // a data file could not be written (reported through the message sink).
    bool shutdown(ExitSave save = ExitSave::Everything);
    // Writes every data file that changed since it was last written, now, while everything
    // runs; false when one could not be written.
    bool saveChangedFilesNow();
    // Called once a second by both programs: writes each data file that changed a little
    // while ago (or keeps changing), so a crash loses seconds, not the whole run. nowMs is a
    // steady clock; returns how many files were written.
    size_t saveChangedFiles(int64_t nowMs = AutoSave::steadyNowMs());
    bool isShutDown() const { return m_shutDown; }
    bool isStarted() const { return m_started; }

    // TURN ON / TURN OFF (toolbar and tray menu).
    void toggleOnOff();
    void turnOn();
    void turnOff();
    // A chain failed and requests must be blocked (ui::BlockAllRequests).
    void blockAllRequests();
    // The workers' requests that the agent itself carries out (block all requests, delete
    // unused bad proxies, restart a schedule interval, check proxies); true when handled.
    bool handle(const ui::Message& message);
    // The scheduler settings were applied: the update (or check) interval starts again now.
    void restartScheduleInterval(bool check);

    // The proxy finder's 10-second scheduler tick at `now` (seconds since 1970).
    void schedulerTick(int64_t now);
    // Where "now" comes from for the finder's start and the interval restarts (tests set it).
    void setClock(std::function<int64_t()> clock) { m_clock = std::move(clock); }
    // Starts a check of the proxies whose state is UNKNOWN (or of every ordinary proxy);
    // false when there is nothing to check or a check is still running.
    bool checkProxies(bool onlyUnknown);

    // The 1-second status refresh.
    TrayStatus refreshStatus();
    // The listen port should be served but its last start failed for a reason that may pass
    // (another program holds the port): it is tried again, without a new ERROR event. Does
    // nothing otherwise; callers try every few seconds.
    void retryListenPort();
    // errno of the main listener's last failed start; 0 while it listens, while a start is
    // under way, and before any start.
    int listenError() const;
    // A start error that may pass by itself, so the port is worth trying again.
    static bool passingListenError(int error);
    // The 1-second timer of both programs: the status refresh, the save of the data files
    // that changed and, every kSchedulerTickSeconds, the scheduler tick.
    TrayStatus tick();
    // The tooltip text of the status refresh (cut to 127 characters); a reason why the agent
    // does not listen comes right after the title.
    // A block (TrayStatus::blocked) is said there too. The current rates, when given, follow
    // on a line of their own.
    static std::string tooltipText(const Settings& settings, const std::string& notListening = {},
                                   const std::string& blocked = {}, const std::string& rates = {});
    // The line of the current rates: "NOW: 1.2 MB/S RECEIVED, 30.0 KB/S SENT".
    static std::string rateLine(const TrafficRates& rates);

    // The traffic histories, sampled by tick(); sampleTraffic() takes one sample now (nowMs: a
    // steady clock).
    const TrafficSampler& traffic() const { return m_traffic; }
    void sampleTraffic(int64_t nowMs);
    // Every listener's counters as they are now: the whole agent, direct requests, each chain.
    std::vector<TrafficSource> trafficSources() const;

    Settings& settings() { return m_settings; }
    CountryTable& countries() { return m_countries; }
    ProxyStore& proxies() { return m_proxies; }
    // What the checks found beyond proxies.dat (proxies.facts).
    ProxyFactsStore& facts() { return m_facts; }
    ChainStore& chains() { return m_chains; }
    EventLogStore& events() { return m_events; }
    EventLogFormatter& log() { return m_log; }
    engine::Engine& engine() { return *m_engine; }
    // The routing rules (rules.txt), read at start-up.
    routing::RuleBook& rules() { return m_rules; }
    // Null before startUp().
    FinderService* finder() { return m_finder.get(); }
    checking::ProxyCheckRun& checkRun() { return *m_checkRun; }
    // The last result of each chain's check, from every chain checker of the program.
    checking::ChainHealthBook& chainHealth() { return m_chainHealth; }
    // The background check of running chains; the 1-second tick drives it.
    BackgroundChainCheck& chainCheck() { return *m_chainCheck; }
    const std::string& dataDir() const { return m_dataDir; }

private:
    // Writes proxies.facts, without the proxies that left the list.
    bool saveFacts(MessageSink& sink);
    // The facts keys of the ordinary proxies of the list.
    std::unordered_set<std::string> listedAddresses() const;

    std::string m_dataDir;
    MessageSink& m_messages;
    UiNotifier& m_ui;
    Settings m_settings;
    CountryTable m_countries;
    ProxyStore m_proxies;
    ProxyFactsStore m_facts;
    EventLogStore m_events;
    EventLogFormatter m_log;
    ChainStore m_chains;
    routing::RuleBook m_rules;
    // Before the engine: its rotation reads the results.
    checking::ChainHealthBook m_chainHealth;
    std::unique_ptr<engine::Engine> m_engine;
    // After the stores: they end (and stop their threads) before anything they use.
    checking::ProxyChecker m_checker;
    std::unique_ptr<checking::ProxyCheckRun> m_checkRun;
    std::unique_ptr<BackgroundChainCheck> m_chainCheck;
    std::unique_ptr<FinderService> m_finder;
    std::unique_ptr<browser::SystemProxy> m_desktopProxy;
    std::unique_ptr<SystemProxyFollower> m_systemProxy;
    AutoSave m_autoSave;
    TrafficSampler m_traffic;
    size_t m_proxiesFile = 0, m_chainsFile = 0, m_eventsFile = 0, m_settingsFile = 0,
           m_factsFile = 0, m_linkFiltersFile = 0;
    std::function<int64_t()> m_clock;
    std::vector<std::function<void()>> m_stopWork;
    bool m_started = false;
    bool m_shutDown = false;
    bool m_connected = false;  // last known connection state: none at start
    int m_ticks = 0;
};

}  // namespace orq::agent
