#include "browser/KdeSystemProxy.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "browser/IniFile.h"
#include "browser/PrefsFile.h"
#include "core/DataFile.h"

extern char** environ;

namespace orq::browser {

namespace {

constexpr char kGroup[] = "Proxy Settings";
// The auto-config file's URL.
constexpr char kScriptKey[] = "Proxy Config Script";
// The keys the agent changes, in the order it writes them; ProxyType last, so that a failed
// write never switches KDE to half-written addresses.
constexpr const char* kKeys[] = {"httpProxy",         "httpsProxy", "socksProxy", "NoProxyFor",
                                 "ReversedException", kScriptKey,   "ProxyType"};
constexpr char kNoProxy[] = "0";
constexpr char kManualProxy[] = "1";
constexpr char kScriptProxy[] = "2";

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::string trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return std::string(s);
}

// KDE's lock-down marker "[$i]" on the whole file, on the proxy group or on one of its keys:
// KDE would ignore what the agent writes there.
bool lockedDown(const std::string& text) {
    bool beforeGroups = true;
    bool inGroup = false;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) nl = text.size();
        std::string line = trimmed(std::string_view(text).substr(pos, nl - pos));
        pos = nl + 1;
        if (line.starts_with("[$i]")) {
            if (beforeGroups) return true;
        } else if (line.starts_with("[")) {
            beforeGroups = false;
            inGroup = line.starts_with(std::string("[") + kGroup + "]");
            if (inGroup && line.find("[$i]") != std::string::npos) return true;
        } else if (inGroup && line.find("[$i]") != std::string::npos &&
                   line.find("[$i]") < line.find('=')) {
            return true;
        }
    }
    return false;
}

std::string proxyValue(const char* scheme, std::string_view host, uint32_t port) {
    return std::string(scheme) + "://" + std::string(host) + " " + std::to_string(port);
}

}  // namespace

std::string findExecutable(const std::string& name, const std::string& searchPath) {
    size_t pos = 0;
    while (pos <= searchPath.size()) {
        size_t colon = searchPath.find(':', pos);
        if (colon == std::string::npos) colon = searchPath.size();
        std::string dir = searchPath.substr(pos, colon - pos);
        pos = colon + 1;
        if (dir.empty()) continue;
        std::string candidate = dir + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

KdeSystemProxy::KdeSystemProxy(std::string configDir, std::string searchPath,
                               std::string currentDesktop)
    : m_configDir(std::move(configDir)),
      m_searchPath(std::move(searchPath)),
      m_currentDesktop(std::move(currentDesktop)) {}

KdeSystemProxy KdeSystemProxy::fromEnvironment() {
    std::string config = env("XDG_CONFIG_HOME");
    if (config.empty() || config.front() != '/') config = env("HOME") + "/.config";
    return KdeSystemProxy(config, env("PATH"), env("XDG_CURRENT_DESKTOP"));
}

bool KdeSystemProxy::available() const {
    if (m_currentDesktop.find("KDE") != std::string::npos) return true;
    if (::access(filePath().c_str(), F_OK) == 0) return true;
    return !findExecutable("kwriteconfig6", m_searchPath).empty() ||
           !findExecutable("kwriteconfig5", m_searchPath).empty();
}

bool KdeSystemProxy::write(const std::vector<std::pair<std::string, std::string>>& entries,
                           const std::vector<std::string>& drop) {
    m_problem.clear();
    std::string text;
    int error = 0;
    ReadResult r = readWholeFile(filePath(), text, error);
    if (r == ReadResult::OpenError) {
        m_problem =
            "KDE PLASMA: FILE OPEN ERROR " + std::to_string(error) + " (" + filePath() + ")";
        return false;
    }
    if (!looksLikeText(text)) {
        m_problem = "KDE PLASMA: " + notAPreferenceFileMessage(filePath());
        return false;
    }
    if (lockedDown(text)) {
        m_problem =
            "KDE PLASMA: THE PROXY SETTINGS IN " + filePath() + " ARE LOCKED BY THE ADMINISTRATOR.";
        return false;
    }
    if (r == ReadResult::Missing) {
        std::error_code ec;
        std::filesystem::create_directories(m_configDir, ec);
    }
    const auto edit = [&](const std::string& old) {
        return writeProfileStrings(deleteProfileKeys(old, kGroup, drop), kGroup, entries);
    };
    if (!rewritePrefsFile(filePath(), edit, PrefsFileOptions{true, nullptr, nullptr})) {
        m_problem = "KDE PLASMA: " + filePath() + " COULD NOT BE WRITTEN.";
        return false;
    }
    tellSession();
    return true;
}

bool KdeSystemProxy::set(std::string_view host, uint32_t port, ProxyMode mode) {
    if (port == 0 || port > 65535) return false;
    if (mode == ProxyMode::Automatic)
        return write({{kScriptKey, pacFileUrl(host, port)}, {"ProxyType", kScriptProxy}});
    return write({{"httpProxy", proxyValue("http", host, port)},
                  {"httpsProxy", proxyValue("http", host, port)},
                  {"socksProxy", proxyValue("socks", host, port)},
                  {"NoProxyFor", "localhost,127.0.0.0/8,::1"},
                  {"ReversedException", "false"},
                  {"ProxyType", kManualProxy}});
}

bool KdeSystemProxy::remove() {
    return write({{"ProxyType", kNoProxy}});
}

ProxySnapshot KdeSystemProxy::capture() const {
    ProxySnapshot saved;
    std::string text;
    int error = 0;
    if (readWholeFile(filePath(), text, error) != ReadResult::Ok || !looksLikeText(text))
        return saved;
    for (const char* key : kKeys) {
        std::string value;
        if (readProfileString(text, kGroup, key, value)) saved[snapshotPrefix() + key] = value;
    }
    return saved;
}

bool KdeSystemProxy::pointsAt(std::string_view host, uint32_t port) const {
    ProxySnapshot now = capture();
    const std::string& type = now[snapshotPrefix() + "ProxyType"];
    if (type == kScriptProxy) return now[snapshotPrefix() + kScriptKey] == pacFileUrl(host, port);
    return type == kManualProxy &&
           now[snapshotPrefix() + "httpProxy"] == proxyValue("http", host, port);
}

bool KdeSystemProxy::restore(const ProxySnapshot& saved, std::string_view host, uint32_t port) {
    if (!pointsAt(host, port)) return true;
    std::vector<std::pair<std::string, std::string>> entries;
    std::vector<std::string> drop;
    for (const char* key : kKeys) {
        auto it = saved.find(snapshotPrefix() + key);
        if (it != saved.end()) {
            entries.push_back({key, it->second});
        } else if (std::string_view(key) == "ProxyType") {
            // Not set before: KDE's default, no proxy.
            entries.push_back({key, kNoProxy});
        } else {
            // Not there before: an address left behind would point at a port nobody serves.
            drop.push_back(key);
        }
    }
    return write(entries, drop);
}

// Running KDE programs read kioslaverc again on the KIO scheduler's signal. Without dbus-send,
// or without a session bus, they see the change when they start next: nothing to report.
void KdeSystemProxy::tellSession() const {
    const std::string dbusSend = findExecutable("dbus-send", m_searchPath);
    if (dbusSend.empty()) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {dbusSend.c_str(),
                          "--session",
                          "--type=signal",
                          "/KIO/Scheduler",
                          "org.kde.KIO.Scheduler.reparseSlaveConfiguration",
                          "string:",
                          nullptr};
    pid_t pid = 0;
    int rc =
        posix_spawn(&pid, dbusSend.c_str(), &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return;
    // A signal is sent at once; a bus that does not answer must not hold up the page.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace orq::browser
