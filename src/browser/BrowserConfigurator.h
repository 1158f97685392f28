#pragma once
// Points the browsers at the agent and back: the desktop's system proxy (tab 0), Opera's
// preference files (tab 1) and Firefox's prefs.js files (tab 2). This is the back end of the
// lower half of the browser settings page: it keeps the three lists the page shows, and
// reports through the message and question interfaces.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "browser/SystemProxy.h"

namespace orq {
class MessageSink;
}

namespace orq::browser {

class QuestionSink;

enum BrowserTab : int { kTabSystemProxy = 0, kTabOpera = 1, kTabFirefox = 2, kTabCount = 3 };

struct BrowserTabInfo {
    const char* tabText;         // ends in one blank
    const char* browserName;     // as named in messages
    const char* executableText;  // searched in the executables of running programs
    const char* listName;        // as named in the selection warnings
    // The ADD dialog's filter: a name and the file names it shows (blank-separated); empty on
    // tab 0, which has no files.
    const char* fileFilterName;
    const char* fileFilterPatterns;
};
const BrowserTabInfo& browserTabInfo(int tab);

// Where the browsers keep their settings and where the running programs are listed.
struct BrowserPaths {
    std::string home;                // the user's home folder
    std::string procRoot = "/proc";  // tests point it elsewhere
    // Where the program keeps what SET replaced in Firefox's files, to put it back at REMOVE;
    // empty: nothing is kept and REMOVE removes.
    std::string dataDir = {};
    // $HOME (or the password database), /proc and the program's data directory.
    static BrowserPaths fromEnvironment();
};

enum class ProxyOutcome {
    NoSelection,  // warned; nothing done
    Declined,     // the user kept the browser open; nothing done
    Completed,
    Failed,
};

class BrowserConfigurator {
public:
    static constexpr char kLanConnection[] = "LAN Connection";
    static constexpr char kHost[] = "127.0.0.1";

    BrowserConfigurator(BrowserPaths paths, SystemProxy& systemProxy, MessageSink& messages,
                        QuestionSink& questions);

    // REFRESH: rebuilds one tab's list, or all three.
    void refresh(int tab);
    void refreshAll();
    void refreshConnections();
    void refreshOperaFiles();
    void refreshFirefoxFiles();

    // The list a tab shows; empty for an unknown tab.
    const std::vector<std::string>& list(int tab) const;

    // ADD and DELETE, in memory only (tabs 1 and 2). Rows are the indices selected, in
    // selection order; rows out of range are ignored.
    void addFile(int tab, const std::string& path);
    void deleteRows(int tab, const std::vector<int>& rows);

    // SET PROXY SETTINGS and REMOVE PROXY SETTINGS for the selected rows of a tab, with the
    // main listener's port. Shows the warnings, the question and the final message.
    ProxyOutcome setProxySettings(int tab, const std::vector<int>& rows, uint32_t port);
    ProxyOutcome removeProxySettings(int tab, const std::vector<int>& rows);

    // How the system proxy tab points the desktop at the agent (manual unless told).
    void setSystemProxyMode(ProxyMode mode) { m_systemProxyMode = mode; }
    ProxyMode systemProxyMode() const { return m_systemProxyMode; }

    // The single writers. An empty host removes the agent's entries.
    bool setConnectionProxy(const std::string& connection, uint32_t port);
    bool removeConnectionProxy(const std::string& connection);
    bool writeOperaFile(const std::string& path, std::string_view host, uint32_t port);
    bool rewriteFirefoxFile(const std::string& path, std::string_view host, uint32_t port);

    // Asks to close the tab's browser when it runs; false when the user keeps it open.
    bool closeRunningBrowser(int tab);

    // How long to wait for a closed browser to end (2000 ms).
    void setCloseWait(std::chrono::milliseconds wait) { m_closeWait = wait; }

private:
    ProxyOutcome run(int tab, const std::vector<int>& rows, bool set, uint32_t port);

    BrowserPaths m_paths;
    SystemProxy& m_systemProxy;
    MessageSink& m_messages;
    QuestionSink& m_questions;
    std::chrono::milliseconds m_closeWait{2000};
    ProxyMode m_systemProxyMode = ProxyMode::Manual;
    std::vector<std::string> m_lists[kTabCount];
};

}  // namespace orq::browser
