/*
 * Ties the finder's source list, settings, country index and health records to the update flow.
 * start() comes first: it loads the sources and takes the copy that saveSources() compares
 * against. update() and tick() then store changed sources before they hand the list to the finder,
 * and turn its result into a warning. Commands that change sources() in place therefore reach the
 * settings at the latest on the next update or tick.
 */
#include "proxylist/FinderService.h"

#include <set>

#include "core/CountryTable.h"
#include "core/DataFile.h"
#include "core/MessageSink.h"
#include "core/Settings.h"
#include "proxylist/FinderSettings.h"

namespace orq {

// m_finder is declared last because its context is built from the list, events, connector and
// health members, which have to exist before it. Missing country tables are passed on as a null
// pointer, and an empty install directory gives an empty health path instead of one at the root.
FinderService::FinderService(Settings& settings, ProxyStore& store, const CountryTable& countries,
                             EventLogFormatter& formatter, UiNotifier& mainWindow,
                             MessageSink& messages, UiNotifier* page)
    : m_settings(settings),
      m_messages(messages),
      m_countries(countries),
      m_countriesValid(countries.countryFileInvalid() == 0),
      m_list(store),
      m_events(formatter),
      m_connector(settings),
      m_health(settings.installDir.empty() ? std::string()
                                           : settings.installDir + "/" + SourceHealth::kFileName),
      m_finder(ProxyFinder::Context{
          m_list, m_countriesValid ? &m_countries : nullptr, m_events, mainWindow, m_connector,
          [&settings] { return settings.checkProxiesAutomatically.load() != 0; }, page,
          &m_health}) {}

FinderService::~FinderService() {
    // The finder is stopped while the members its context was built from still exist.
    m_finder.stopAndWait();
}

bool FinderService::saveSources() {
    // The values themselves are compared, so a change that was undone again writes nothing.
    if (m_sources.sources() == m_storedSources) return false;
    storeSourceTexts(m_settings, m_sources.save());
    m_storedSources = m_sources.sources();
    // Built from the list just stored, so health records are kept for its URLs and no longer for a
    // removed or renamed one.
    std::set<std::string> urls;
    for (const FinderSource& s : m_storedSources) urls.insert(s.url);
    m_health.retainOnly(urls);
    m_health.saveIfChanged();
    return true;
}

void FinderService::setTakeLocations(bool on) {
    m_settings.takeLocations = on ? 1 : 0;
}

void FinderService::replaceSources(FinderSources sources) {
    m_sources = std::move(sources);
    saveSources();
}

bool FinderService::exportSources(const std::string& path, std::vector<size_t> selected) const {
    int error = 0;
    return writeFileAtomically(path, m_sources.exportText(std::move(selected)), error);
}

std::optional<SourceImport> FinderService::importSources(const std::string& path) {
    std::optional<std::string> text = readTextFile(path);
    if (!text) return std::nullopt;
    SourceImport result = m_sources.importText(*text);
    if (result.wrongFormat)
        m_messages.showMessage("ERROR! WRONG FILE FORMAT.",
                               "MAKE SURE IT'S A FILE WITH PROXY SITES URLS");
    m_sources.fixCurrentIndex();
    saveSources();
    return result;
}

void FinderService::start(int64_t now) {
    m_sources.load(sourceTextsFrom(m_settings));
    // The stored texts stay as they are until the source list really changes.
    m_storedSources = m_sources.sources();
    m_health.load();
    m_finder.startScheduler(now, ScheduleRule::updateRule(m_settings),
                            ScheduleRule::checkRule(m_settings));
    if (!m_countriesValid) {
        // The stored choice is switched off as well, since no location can be recognised without
        // the tables.
        m_settings.takeLocations = 0;
        m_messages.showMessage("WARNING", kCountryFileWarning);
    }
}

void FinderService::warn(ProxyFinder::UpdateResult result) {
    if (result == ProxyFinder::UpdateResult::NoSources)
        m_messages.showMessage("WARNING", kNoSourcesText);
    else if (result == ProxyFinder::UpdateResult::NoSourceInUse)
        m_messages.showMessage("WARNING", kNoSourceInUseText);
}

ProxyFinder::UpdateResult FinderService::update() {
    saveSources();
    ProxyFinder::UpdateResult result = m_finder.update(m_sources);
    warn(result);
    return result;
}

void FinderService::tick(int64_t now) {
    saveSources();
    // The rules are read from the settings on each tick, so new times and days apply at once; only
    // an interval's starting point needs the restart calls below.
    auto result = m_finder.tick(now, LocalTime::of(now), ScheduleRule::updateRule(m_settings),
                                ScheduleRule::checkRule(m_settings), m_sources);
    if (result) warn(*result);
}

void FinderService::restartUpdateInterval(int64_t now) {
    m_finder.restartUpdateInterval(now, ScheduleRule::updateRule(m_settings));
}

void FinderService::restartCheckInterval(int64_t now) {
    m_finder.restartCheckInterval(now, ScheduleRule::checkRule(m_settings));
}

}  // namespace orq
