#include "agent/AgentCore.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <unordered_set>

#include "checking/CountryDatabase.h"
#include "core/Addresses.h"
#include "core/DataFile.h"
#include "core/Options.h"
#include "core/Protocols.h"
#include "core/RandomLinkFilters.h"
#include "core/UiNotifier.h"
#include "engine/ChainThread.h"
#include "engine/MainListener.h"

namespace orq::agent {

namespace fs = std::filesystem;

AgentCore::AgentCore(std::string dataDir, MessageSink& messages, UiNotifier& ui)
    : m_dataDir(std::move(dataDir)),
      m_messages(messages),
      m_ui(ui),
      m_proxies(m_dataDir, messages),
      m_facts(m_dataDir),
      m_events(m_settings),
      m_log(m_settings, m_events),
      m_chains(m_dataDir, messages, m_proxies),
      m_rules(routing::rulesPath(m_dataDir), messages),
      m_checker(m_settings, m_countries, &m_log),
      m_autoSave(messages),
      m_clock([] { return static_cast<int64_t>(std::time(nullptr)); }) {
    m_settings.installDir = m_dataDir;
    m_log.setNotifier(&m_ui);
    m_proxies.setChainStore(&m_chains);
    engine::EngineContext context{m_settings, m_log, m_ui, &m_proxies, &m_chains};
    context.rules = &m_rules;
    // FASTEST goes by the running chains, whose results the background check keeps fresh.
    context.facts = &m_facts;
    context.chainScore = [this](const Chain& chain) -> std::optional<int64_t> {
        if (!m_settings.fastestChainSelection.load() || chain.state.load() != kChainRunning)
            return std::nullopt;
        const std::optional<checking::ChainHealth> health = m_chainHealth.find(chain);
        return health ? checking::fastestScore(*health) : std::nullopt;
    };
    m_engine = std::make_unique<engine::Engine>(context);
    m_chains.setEngine(m_engine.get());
    m_checker.setFacts(&m_facts);
    m_chainCheck = std::make_unique<BackgroundChainCheck>(*m_engine, m_chains, m_countries,
                                                          m_chainHealth, m_ui);
    m_checkRun = std::make_unique<checking::ProxyCheckRun>(m_settings, m_checker, m_ui, &m_proxies);
    setDesktopProxy(std::make_unique<browser::DesktopSystemProxy>());
    // A full proxy list takes tens of milliseconds to hash: looked at every few seconds.
    m_proxiesFile =
        m_autoSave.watch([this] { return m_proxies.contentHash(); },
                         [this](MessageSink& sink) { return m_proxies.save(sink); }, 4000);
    m_chainsFile = m_autoSave.watch([this] { return m_chains.contentHash(); },
                                    [this](MessageSink& sink) { return m_chains.save(sink); });
    m_eventsFile = m_autoSave.watch([this] { return m_events.generation(); },
                                    [this](MessageSink& sink) { return m_events.save(sink); });
    m_settingsFile = m_autoSave.watch([this] { return m_settings.contentHash(); },
                                      [this](MessageSink& sink) { return m_settings.save(sink); });
    // The facts change with every check; each save leaves out the proxies gone from the list.
    m_factsFile = m_autoSave.watch([this] { return m_facts.generation(); },
                                   [this](MessageSink& sink) { return saveFacts(sink); }, 4000);
    m_linkFiltersFile = m_autoSave.watch(
        [this] { return randomLinkFiltersHash(m_proxies); },
        [this](MessageSink& sink) { return saveRandomLinkFilters(m_dataDir, m_proxies, sink); },
        4000);
    // Checks and updates write into the proxy list: they end before it is saved.
    addStopWorkHook([this] {
        m_chainCheck->stop();
        m_checkRun->abort();
        if (m_finder) m_finder->stopAndWait();
        m_checkRun->wait();
    });
}

AgentCore::~AgentCore() {
    if (m_started) shutdown();
    m_engine->stopAndEndAll();
}

void AgentCore::setDesktopProxy(std::unique_ptr<browser::SystemProxy> desktops) {
    m_desktopProxy = std::move(desktops);
    m_systemProxy = std::make_unique<SystemProxyFollower>(*m_desktopProxy, m_dataDir, m_messages);
}

std::string AgentCore::shippedCountriesDir() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const fs::path installed =
            exe.parent_path() / ".." / "share" / "orvandelquistram" / "countries";
        if (fs::is_directory(installed, ec)) return installed.lexically_normal().string();
    }
    return std::string(ORQ_SOURCE_RESOURCES) + "/countries";
}

void AgentCore::installShippedFiles(const std::string& dataDir, const std::string& shippedDir) {
    for (const char* name : {"countries.dat", "country.dat"}) {
        const fs::path target = fs::path(dataDir) / name;
        const fs::path source = fs::path(shippedDir) / name;
        std::error_code ec;
        if (fs::exists(target, ec) || !fs::exists(source, ec)) continue;
        fs::copy_file(source, target, ec);
    }
}

void AgentCore::startUp() {
    if (m_started) return;
    m_started = true;
    // This process holds the data directory: a temporary file is what a killed save left.
    removeLeftoverTempFiles(m_dataDir);
    m_countries.load(m_dataDir);
    m_settings.load(m_messages);
    loadOptions(m_settings);
    m_proxies.load();
    m_facts.load(m_messages);
    // Facts of proxies deleted before the last save came: they go with the proxies.
    m_facts.retainOnly(listedAddresses());
    loadRandomLinkFilters(m_dataDir, m_proxies, m_messages);
    m_chains.load(m_settings.mainChainName.get(), m_settings.listenPort.load());
    m_events.load(m_messages);
    // GEOIP rules ask the country database the checker uses. It is opened when a rule first
    // asks, so a start without such rules never reads it.
    struct Countries {
        std::string dataDir;
        std::once_flag opened;
        std::unique_ptr<checking::CountryDatabase> database;
    };
    auto countries = std::make_shared<Countries>();
    countries->dataDir = m_dataDir;
    m_rules.setCountryOf([countries](const routing::IpAddress& address) {
        std::call_once(countries->opened, [&] {
            countries->database =
                checking::openCountryDatabase(checking::countryDatabasePaths(countries->dataDir));
        });
        return countries->database ? countries->database->countryCode2(address.text())
                                   : std::string();
    });
    const std::vector<std::string> ruleProblems = m_rules.load();
    // What was loaded is what the automatic save compares with, taken before the first
    // request can change it; and the first request already meets the rules.
    m_autoSave.start();
    // Broken rule lines take no part in routing and stay in the file: the log says which.
    for (const std::string& problem : ruleProblems)
        m_log.log(kEventError, nullptr, nullptr, nullptr, "RULES.TXT " + problem);
    m_chains.startListeners(m_settings.agentOn.load() != 0);
    // Built after the country tables are loaded: it decides once whether they are usable.
    // Its reports go to the window too, which hands them to the proxy finder page.
    m_finder = std::make_unique<FinderService>(m_settings, m_proxies, m_countries, m_log, m_ui,
                                               m_messages, &m_ui);
    m_finder->start(m_clock());
    // After the listeners: a desktop set again at start points at a port that serves.
    m_systemProxy->startUp(m_settings.agentOn.load() != 0, m_settings.listenPort.load());
    refreshStatus();
}

size_t AgentCore::saveChangedFiles(int64_t nowMs) {
    if (!m_started || m_shutDown || m_settings.shuttingDown()) return 0;
    return m_autoSave.tick(nowMs);
}

bool AgentCore::saveChangedFilesNow() {
    if (!m_started || m_shutDown) return true;
    bool saved = true;
    for (const size_t file : {m_proxiesFile, m_chainsFile, m_eventsFile, m_settingsFile,
                              m_factsFile, m_linkFiltersFile})
        saved = m_autoSave.flush(file) && saved;
    return saved;
}

bool AgentCore::shutdown(ExitSave save) {
    if (!m_started || m_shutDown) return true;
    m_shutDown = true;
    m_settings.shutdown = 1;
    const bool all = save == ExitSave::Everything;
    // First, so the desktop's own settings are back even if the rest of the exit is cut short.
    m_systemProxy->shutdown();
    for (auto& hook : m_stopWork) hook();
    m_chains.stopListeners();
    bool saved = all ? m_proxies.save() : m_autoSave.flush(m_proxiesFile);
    saved = (all ? m_chains.save() : m_autoSave.flush(m_chainsFile)) && saved;
    saved = (all ? saveFacts(m_messages) : m_autoSave.flush(m_factsFile)) && saved;
    saved = (all ? saveRandomLinkFilters(m_dataDir, m_proxies, m_messages)
                 : m_autoSave.flush(m_linkFiltersFile)) &&
            saved;
    m_chains.stopAndEndAll();
    saved = (all ? m_events.save(m_messages) : m_autoSave.flush(m_eventsFile)) && saved;
    saved = (all ? m_settings.save(m_messages) : m_autoSave.flush(m_settingsFile)) && saved;
    return saved;
}

std::unordered_set<std::string> AgentCore::listedAddresses() const {
    std::unordered_set<std::string> listed;
    for (const ProxyPtr& p : m_proxies.snapshot())
        if (!p->isPlaceholder()) listed.insert(factsKey(p->host, p->port));
    return listed;
}

bool AgentCore::saveFacts(MessageSink& sink) {
    m_facts.retainOnly(listedAddresses());
    return m_facts.save(sink);
}

void AgentCore::turnOff() {
    m_settings.agentOn = 0;
    for (const auto& c : m_chains.snapshot()) {
        if (c->defaultFlag.load()) m_engine->stopChain(*c);
    }
    m_engine->stopServer();
}

void AgentCore::turnOn() {
    m_settings.agentOn = 1;
    m_engine->clearBlockReason();
    std::vector<ChainPtr> defaults;
    for (const auto& c : m_chains.snapshot()) {
        if (c->defaultFlag.load()) defaults.push_back(c);
    }
    // The default chains run before the main port takes requests (none slips out directly).
    m_engine->startChains(defaults);
    m_engine->startServer();
}

void AgentCore::toggleOnOff() {
    if (m_settings.agentOn.load()) {
        turnOff();
    } else {
        turnOn();
    }
}

void AgentCore::blockAllRequests() {
    if (m_settings.agentOn.load()) {
        m_settings.agentOn = 0;
        for (const auto& c : m_chains.snapshot()) {
            if (c->defaultFlag.load()) m_engine->stopChain(*c);
        }
    }
    m_engine->stopServer();
}

void AgentCore::schedulerTick(int64_t now) {
    if (m_finder && !m_shutDown && !m_settings.shuttingDown()) m_finder->tick(now);
}

TrayStatus AgentCore::tick() {
    sampleTraffic(AutoSave::steadyNowMs());
    TrayStatus status = refreshStatus();
    saveChangedFiles();
    if (m_started && !m_shutDown) m_chainCheck->tick(AutoSave::steadyNowMs());
    if (++m_ticks % kSchedulerTickSeconds == 0) schedulerTick(m_clock());
    return status;
}

bool AgentCore::checkProxies(bool onlyUnknown) {
    if (m_shutDown || m_settings.shuttingDown() || m_checkRun->running()) return false;
    std::vector<ProxyPtr> list;
    for (const auto& p : m_proxies.snapshot()) {
        if (p->isPlaceholder()) continue;
        if (onlyUnknown && p->state.load() != kProxyUnknown) continue;
        list.push_back(p);
    }
    return m_checkRun->start(std::move(list));
}

void AgentCore::restartScheduleInterval(bool check) {
    // The scheduler belongs to the proxy finder; nothing restarts before it exists.
    if (!m_finder) return;
    if (check)
        m_finder->restartCheckInterval(m_clock());
    else
        m_finder->restartUpdateInterval(m_clock());
}

bool AgentCore::handle(const ui::Message& message) {
    return std::visit(ui::Overloaded{
                          [this](const ui::RestartScheduleInterval& m) {
                              restartScheduleInterval(m.check);
                              return true;
                          },
                          [this](const ui::CheckProxies& m) {
                              if (m.proxies.empty())
                                  checkProxies(m.onlyUnknown);
                              else if (!m_shutDown && !m_settings.shuttingDown())
                                  m_checkRun->start(m.proxies);
                              return true;
                          },
                          [this](const ui::BlockAllRequests&) {
                              blockAllRequests();
                              return true;
                          },
                          [this](const ui::DeleteUnusedBadProxies&) {
                              m_proxies.deleteUnusedBadProxies();
                              return true;
                          },
                          [](const auto&) { return false; },
                      },
                      message);
}

bool AgentCore::passingListenError(int error) {
    return error == EADDRINUSE || error == EAGAIN || error == ENOBUFS || error == ENOMEM;
}

int AgentCore::listenError() const {
    const engine::MainListener* main = m_engine->mainListener();
    if (!main || main->state() == kChainRunning || m_engine->serverStartPending()) return 0;
    return main->startError.load();
}

void AgentCore::retryListenPort() {
    if (m_shutDown || m_settings.shuttingDown() || !m_settings.agentOn.load()) return;
    if (const int error = listenError(); passingListenError(error)) m_engine->retryServer(error);
}

std::string notListeningReason(uint32_t port, int error) {
    const std::string number = std::to_string(port);
    switch (error) {
        case EADDRINUSE:
            return "PORT " + number + " IS IN USE";
        case EACCES:
            return "PORT " + number + " NEEDS PRIVILEGES";
        default: {
            std::string reason = "CAN'T START ON PORT " + number + ": " + std::strerror(error);
            for (char& c : reason)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            return reason;
        }
    }
}

std::string TrayStatus::blockedText() const {
    if (blocked.empty()) return {};
    return "ALL REQUESTS ARE BLOCKED: " + blocked +
           " (BLOCK ALL REQUESTS IF PROXY CHAIN FAILED). TURN ON TO SERVE REQUESTS AGAIN.";
}

std::string AgentCore::tooltipText(const Settings& s, const std::string& notListening,
                                   const std::string& blocked, const std::string& rates) {
    std::string text = "ORVANDELQUISTRAM\n";
    if (!notListening.empty()) text += "NOT LISTENING: " + notListening + "\n";
    if (!blocked.empty()) text += "BLOCKED: " + blocked + "\n";
    const auto publicAddresses = s.publicLocalAddresses.get();
    const auto all = s.allLocalAddresses.get();
    if (!publicAddresses.empty()) {
        text += "YOUR PUBLIC IP: " + publicAddresses.front() + "\n\n";
    } else if (all.size() >= 2) {
        text += "LOCAL IP: " + all[1] + "\n\n";
    } else if (all.size() == 1) {
        text += "LOCAL IP: " + all[0] + "\n\n";
    }
    text += "SENT: " + groupDigits(std::to_string(s.traffic[kTrafficTotal].sent.load()), 3) +
            " bytes\n";
    text +=
        "RECEIVED: " + groupDigits(std::to_string(s.traffic[kTrafficTotal].received.load()), 3) +
        " bytes";
    if (text.size() > 127) text.resize(127);
    // The rates come after the part cut to the old tooltip capacity, which this desktop's
    // tooltips do not have, so the totals keep their room.
    if (!rates.empty()) text += "\n" + rates;
    return text;
}

std::string AgentCore::rateLine(const TrafficRates& rates) {
    return "NOW: " + byteRateText(rates.received) + " RECEIVED, " + byteRateText(rates.sent) +
           " SENT";
}

void AgentCore::sampleTraffic(int64_t nowMs) {
    m_traffic.sample(nowMs, trafficSources());
}

std::vector<TrafficSource> AgentCore::trafficSources() const {
    std::vector<TrafficSource> sources;
    if (!m_engine) return sources;
    sources.push_back(
        {TrafficSampler::kWholeAgent, "WHOLE AGENT", m_engine->traffic().read(), true});
    if (const engine::MainListener* main = m_engine->mainListener())
        sources.push_back({TrafficSampler::kDirect, "DIRECT (NO CHAIN)", main->traffic.read(),
                           main->state() == kChainRunning});
    for (const ChainPtr& chain : m_chains.snapshot()) {
        const auto runtime = chain->runtime;
        if (!runtime || !runtime->thread) continue;
        sources.push_back({chain->id, chain->name, runtime->thread->listener().traffic.read(),
                           chain->state.load() == kChainRunning});
    }
    return sources;
}

TrayStatus AgentCore::refreshStatus() {
    engine::MainListener* main = m_engine->mainListener();
    const bool mainRunning = main && main->state() == kChainRunning;
    bool someDefaultStopped = false;
    for (const ProtocolInfo& protocol : protocols()) {
        const ChainPtr chain = m_chains.defaultChainFor(uint8_t(protocol.bit));
        if (!chain) continue;
        m_settings.defaultChainRows[protocol.trafficRow].text =
            anonymityText(chain->anonymity.load());
        if (chain->state.load() != kChainRunning) someDefaultStopped = true;
    }
    const bool connected = internetConnectionState();
    if (connected != m_connected && connected && !m_settings.shuttingDown()) {
        refreshLocalAddresses(m_settings);
    }
    m_connected = connected;
    TrayStatus status;
    if (m_settings.agentOn.load() && mainRunning && connected) {
        status.icon = someDefaultStopped ? TrayIcon::Partial : TrayIcon::Working;
    }
    if (main && m_settings.agentOn.load() && !mainRunning) {
        if (const int error = main->startError.load(); error != 0)
            status.notListening = notListeningReason(main->port(), error);
    }
    if (!m_settings.agentOn.load()) status.blocked = m_engine->blockReason();
    std::string rates;
    if (const TrafficHistory* whole = m_traffic.history(TrafficSampler::kWholeAgent)) {
        const TrafficRates now = whole->current();
        rates = rateLine(now);
        status.rates = "RECEIVED " + byteRateText(now.received) + ", SENT " +
                       byteRateText(now.sent) + ", " + std::to_string(now.open) + " OPEN";
    }
    status.tooltip = tooltipText(m_settings, status.notListening, status.blocked, rates);
    return status;
}

}  // namespace orq::agent
