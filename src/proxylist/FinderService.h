#pragma once
// The proxy finder as the program runs it, window or not: the sources kept in the settings,
// the update flow and the scheduler. The headless agent calls tick() every 10 seconds; the
// desktop page calls the same object and shows what it reports. Check requests go to the
// main window: of the unknown proxies after a finished update with automatic checking on, of
// all proxies when the scheduled check is due.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "proxylist/CountryLookup.h"
#include "proxylist/FinderSources.h"
#include "proxylist/PageConnection.h"
#include "proxylist/ProxyFinder.h"
#include "proxylist/SourceHealth.h"
#include "proxylist/StoreProxyList.h"

namespace orq {

class CountryTable;
class Settings;
class MessageSink;
class ProxyStore;

class FinderService {
public:
    FinderService(Settings& settings, ProxyStore& store, const CountryTable& countries,
                  EventLogFormatter& formatter, UiNotifier& mainWindow, MessageSink& messages,
                  UiNotifier* page = nullptr);
    ~FinderService();

    // Loads the sources (the stored texts stay as they are until the list changes), warns once
    // when the country tables are missing, and starts the schedule at `now` (seconds since
    // 1970).
    void start(int64_t now);
    // The 10-second scheduler tick with the local time of `now`.
    void tick(int64_t now);
    // The scheduler settings were applied: the interval starts again at `now`.
    void restartUpdateInterval(int64_t now);
    void restartCheckInterval(int64_t now);

    // UPDATE: saves the sources first; warnings for no source / none in use.
    ProxyFinder::UpdateResult update();
    void cancel() { m_finder.cancel(); }
    void stopAndWait() { m_finder.stopAndWait(); }

    // The list commands of the page change the sources in place, then call saveSources().
    FinderSources& sources() { return m_sources; }
    // Writes the source list into the settings when it differs from what was loaded or last
    // written, so a run that changes no source leaves the stored texts exactly as they were.
    // True when something was written.
    bool saveSources();
    // The outcome of each source's last update ("sources.health" in the data directory).
    SourceHealth& health() { return m_health; }
    // The settings' "take locations" default (the choice of the last saved source).
    void setTakeLocations(bool on);
    // Puts a whole new source list in place (a page that edits a copy) and stores it.
    void replaceSources(FinderSources sources);
    // EXPORT of the selected sources to a file; false when it cannot be written.
    bool exportSources(const std::string& path, std::vector<size_t> selected) const;
    // IMPORT from a file: nullopt when it cannot be read; a line without ";; " stops the
    // reading with "ERROR! WRONG FILE FORMAT." (the sources read before it are kept).
    std::optional<SourceImport> importSources(const std::string& path);
    ProxyFinder& finder() { return m_finder; }

private:
    void warn(ProxyFinder::UpdateResult result);

    Settings& m_settings;
    MessageSink& m_messages;
    CountryLookup m_countries;
    bool m_countriesValid;
    StoreProxyList m_list;
    LogEventRecorder m_events;
    WebPageConnector m_connector;
    FinderSources m_sources;
    std::vector<FinderSource> m_storedSources;  // as loaded or last written
    SourceHealth m_health;
    ProxyFinder m_finder;
};

}  // namespace orq
