#include "browser/BrowserConfigurator.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "browser/FirefoxPrefs.h"
#include "browser/IniFile.h"
#include "browser/ProfileFolders.h"
#include "browser/QuestionSink.h"
#include "browser/RunningPrograms.h"
#include "browser/SystemProxy.h"
#include "core/MessageSink.h"
#include "platform/DataDir.h"

namespace orq::browser {

namespace {

// Opera on Linux names its file operaprefs.ini, so ADD offers both names.
constexpr BrowserTabInfo kTabs[kTabCount] = {
    {"SYSTEM PROXY ", "Chromium", "chromium", "INTERNET CONNECTION(S)", "", ""},
    {"OPERA ", "Opera", "opera", "OPERA CONFIGURATION FILE", "Opera preference file",
     "opera6.ini operaprefs.ini"},
    {"FIREFOX ", "Firefox", "firefox", "FIREFOX CONFIGURATION FILE", "Firefox preference file",
     "prefs.js"},
};

const std::vector<std::string> kNoList;

bool validTab(int tab) {
    return tab >= 0 && tab < kTabCount;
}

}  // namespace

const BrowserTabInfo& browserTabInfo(int tab) {
    return kTabs[validTab(tab) ? tab : 0];
}

BrowserPaths BrowserPaths::fromEnvironment() {
    BrowserPaths paths;
    if (const char* home = std::getenv("HOME"); home && *home) {
        paths.home = home;
    } else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) {
        paths.home = pw->pw_dir;
    }
    paths.dataDir = platform::dataDirectory();
    return paths;
}

BrowserConfigurator::BrowserConfigurator(BrowserPaths paths, SystemProxy& systemProxy,
                                         MessageSink& messages, QuestionSink& questions)
    : m_paths(std::move(paths)),
      m_systemProxy(systemProxy),
      m_messages(messages),
      m_questions(questions) {}

void BrowserConfigurator::refresh(int tab) {
    switch (tab) {
        case kTabSystemProxy:
            refreshConnections();
            break;
        case kTabOpera:
            refreshOperaFiles();
            break;
        case kTabFirefox:
            refreshFirefoxFiles();
            break;
        default:
            break;
    }
}

void BrowserConfigurator::refreshAll() {
    refreshConnections();
    refreshOperaFiles();
    refreshFirefoxFiles();
}

// The desktop has one proxy setting and no dial-up phone book.
void BrowserConfigurator::refreshConnections() {
    m_lists[kTabSystemProxy] = {kLanConnection};
}

void BrowserConfigurator::refreshOperaFiles() {
    m_lists[kTabOpera] =
        m_paths.home.empty() ? std::vector<std::string>{} : findOperaFiles(m_paths.home);
}

void BrowserConfigurator::refreshFirefoxFiles() {
    m_lists[kTabFirefox] =
        m_paths.home.empty() ? std::vector<std::string>{} : findFirefoxFiles(m_paths.home);
}

const std::vector<std::string>& BrowserConfigurator::list(int tab) const {
    return validTab(tab) ? m_lists[tab] : kNoList;
}

void BrowserConfigurator::addFile(int tab, const std::string& path) {
    if ((tab == kTabOpera || tab == kTabFirefox) && !path.empty()) m_lists[tab].push_back(path);
}

void BrowserConfigurator::deleteRows(int tab, const std::vector<int>& rows) {
    if (tab != kTabOpera && tab != kTabFirefox) return;
    std::vector<std::string>& list = m_lists[tab];
    // Remove by the rows' original indices, whatever order they were selected in.
    std::vector<int> sorted(rows);
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    for (auto it = sorted.rbegin(); it != sorted.rend(); ++it)
        if (*it >= 0 && static_cast<size_t>(*it) < list.size()) list.erase(list.begin() + *it);
}

bool BrowserConfigurator::setConnectionProxy(const std::string& connection, uint32_t port) {
    if (connection != kLanConnection) return false;
    return m_systemProxy.set(kHost, port, m_systemProxyMode);
}

bool BrowserConfigurator::removeConnectionProxy(const std::string& connection) {
    if (connection != kLanConnection) return false;
    return m_systemProxy.remove();
}

bool BrowserConfigurator::writeOperaFile(const std::string& path, std::string_view host,
                                         uint32_t port) {
    std::string flag = host.empty() ? "0" : "1";
    std::string server =
        host.empty() ? std::string() : std::string(host) + ":" + std::to_string(port);
    return writeProfileFile(path, "Proxy",
                            {{"Use HTTP", flag},
                             {"Use HTTPS", flag},
                             {"HTTP Server", server},
                             {"HTTPS Server", server}},
                            &m_messages);
}

bool BrowserConfigurator::rewriteFirefoxFile(const std::string& path, std::string_view host,
                                             uint32_t port) {
    const std::string stateFile =
        m_paths.dataDir.empty() ? std::string() : m_paths.dataDir + "/" + kFirefoxStateFileName;
    return browser::rewriteFirefoxFile(path, host, port, m_messages, stateFile);
}

bool BrowserConfigurator::closeRunningBrowser(int tab) {
    if (!validTab(tab)) return true;
    const BrowserTabInfo& info = kTabs[tab];
    std::vector<RunningProgram> programs = listRunningPrograms(m_paths.procRoot);
    int found = findRunningProgram(programs, info.executableText);
    if (found < 0) return true;
    std::string name = info.browserName;
    std::string question = name +
                           " IS OPEN. TO SET/REMOVE ORVANDELQUISTRAM SETTINGS IT'S NECESSARY TO "
                           "CLOSE IT.\nDO YOU WANT TO CLOSE " +
                           name + " NOW?";
    if (!m_questions.ask("WARNING", question)) return false;
    closeRunningProgram(m_paths.procRoot, programs[static_cast<size_t>(found)].pid, m_closeWait);
    return true;
}

ProxyOutcome BrowserConfigurator::setProxySettings(int tab, const std::vector<int>& rows,
                                                   uint32_t port) {
    return run(tab, rows, true, port);
}

ProxyOutcome BrowserConfigurator::removeProxySettings(int tab, const std::vector<int>& rows) {
    return run(tab, rows, false, 0);
}

ProxyOutcome BrowserConfigurator::run(int tab, const std::vector<int>& rows, bool set,
                                      uint32_t port) {
    if (!validTab(tab)) return ProxyOutcome::Failed;
    const BrowserTabInfo& info = kTabs[tab];
    // The entries of the selected rows, in selection order; stale rows are skipped.
    std::vector<std::string> targets;
    for (int row : rows)
        if (row >= 0 && static_cast<size_t>(row) < m_lists[tab].size())
            targets.push_back(m_lists[tab][static_cast<size_t>(row)]);
    if (targets.empty()) {
        std::string text = std::string("PLEASE, SELECT ") + info.listName +
                           (set ? " YOU WANT TO SET ORVANDELQUISTRAM SETTINGS IN."
                                : " YOU WANT TO REMOVE ORVANDELQUISTRAM SETTINGS FROM");
        m_messages.showMessage("WARNING", text);
        return ProxyOutcome::NoSelection;
    }
    if (!closeRunningBrowser(tab)) return ProxyOutcome::Declined;

    bool ok = true;
    for (const std::string& target : targets) {
        switch (tab) {
            case kTabSystemProxy:
                ok = (set ? setConnectionProxy(target, port) : removeConnectionProxy(target)) && ok;
                break;
            case kTabOpera:
                // Failures of the INI writer are not reported, as before.
                writeOperaFile(target, set ? kHost : "", port);
                break;
            case kTabFirefox:
                // A file that fails has shown its own error; the others still proceed.
                rewriteFirefoxFile(target, set ? kHost : "", port);
                break;
            default:
                break;
        }
    }
    // The system proxy tab also says which desktops it changed and why others failed.
    std::string details;
    if (tab == kTabSystemProxy) {
        for (const std::string& problem : m_systemProxy.problems()) details += "\n" + problem;
        std::string changed;
        for (const std::string& name : m_systemProxy.changedDesktops())
            changed += (changed.empty() ? "" : ", ") + name;
        if (!changed.empty()) details += "\nDESKTOPS CHANGED: " + changed + ".";
    }
    if (!ok) {
        m_messages.showMessage("WARNING", "OPERATION FAILED." + details);
        return ProxyOutcome::Failed;
    }
    m_messages.showMessage("ORVANDELQUISTRAM", "COMPLETED." + details);
    return ProxyOutcome::Completed;
}

}  // namespace orq::browser
