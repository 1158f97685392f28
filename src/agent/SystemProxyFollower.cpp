#include "agent/SystemProxyFollower.h"

#include <unistd.h>

#include "core/KeyValueFile.h"
#include "core/MessageSink.h"
#include "core/Options.h"

namespace orq::agent {

namespace {

constexpr char kHost[] = "127.0.0.1";
constexpr char kStateKey[] = "state";
constexpr char kPortKey[] = "port";
constexpr char kModeKey[] = "mode";
// The replaced settings are kept under this prefix, one line each.
constexpr char kSavedPrefix[] = "saved.";

SystemProxyFollower::State parseState(const KeyValueFile& f) {
    std::optional<std::string> s = f.get(kStateKey);
    if (s == "set") return SystemProxyFollower::State::Set;
    if (s == "restored") return SystemProxyFollower::State::Restored;
    return SystemProxyFollower::State::None;
}

uint32_t savedPort(const KeyValueFile& f) {
    std::optional<std::string> p = f.get(kPortKey);
    if (!p || p->empty() || p->size() > 5) return 0;
    uint32_t port = 0;
    for (char c : *p) {
        if (c < '0' || c > '9') return 0;
        port = port * 10 + static_cast<uint32_t>(c - '0');
    }
    return port <= 65535 ? port : 0;
}

// The mode's text in options.ini and in the state file.
const char* modeText(browser::ProxyMode mode) {
    return mode == browser::ProxyMode::Automatic ? "pac" : "manual";
}

// Anything but "pac" (missing, damaged, a state file of an older version) is manual.
browser::ProxyMode parseMode(const std::optional<std::string>& text) {
    return text == "pac" ? browser::ProxyMode::Automatic : browser::ProxyMode::Manual;
}

browser::ProxySnapshot savedSettings(const KeyValueFile& f) {
    browser::ProxySnapshot saved;
    for (const auto& [key, value] : f.entries())
        if (key.starts_with(kSavedPrefix)) saved[key.substr(sizeof kSavedPrefix - 1)] = value;
    return saved;
}

}  // namespace

SystemProxyFollower::SystemProxyFollower(browser::SystemProxy& desktops, std::string dataDir,
                                         MessageSink& messages)
    : m_desktops(desktops), m_dataDir(std::move(dataDir)), m_messages(messages) {}

std::string SystemProxyFollower::statePath() const {
    return m_dataDir + "/" + kSystemProxyStateFileName;
}

SystemProxyFollower::State SystemProxyFollower::state() const {
    return parseState(KeyValueFile::load(statePath()));
}

bool SystemProxyFollower::restoreOnExit() const {
    return KeyValueFile::load(optionsPath(m_dataDir)).getBool(kOptionRestoreSystemProxy, true);
}

bool SystemProxyFollower::setRestoreOnExit(bool on) {
    return storeOption(kOptionRestoreSystemProxy, on ? "1" : "0");
}

browser::ProxyMode SystemProxyFollower::proxyMode() const {
    return parseMode(KeyValueFile::load(optionsPath(m_dataDir)).get(kOptionSystemProxyMode));
}

bool SystemProxyFollower::setProxyMode(browser::ProxyMode mode) {
    return storeOption(kOptionSystemProxyMode, modeText(mode));
}

bool SystemProxyFollower::storeOption(const char* key, const char* value) {
    int error = 0;
    return KeyValueFile::update(
        optionsPath(m_dataDir), [&](KeyValueFile& options) { options.set(key, value); }, error);
}

bool SystemProxyFollower::setAndRecord(std::string_view host, uint32_t port,
                                       browser::ProxyMode mode, bool keepSaved) {
    KeyValueFile state = KeyValueFile::load(statePath());
    if (!keepSaved) {
        // The settings about to be replaced, kept before anything changes: a crash during the
        // change still finds them.
        for (const auto& [key, value] : state.entries())
            if (key.starts_with(kSavedPrefix)) state.erase(key);
        for (const auto& [key, value] : m_desktops.capture()) state.set(kSavedPrefix + key, value);
    } else if (!state.has(kModeKey)) {
        // Kept by an older version, which kept no auto-config entries: a manual proxy never
        // changed them, so the desktop still has the user's own.
        for (const auto& [key, value] : m_desktops.capture())
            if (!state.has(kSavedPrefix + key)) state.set(kSavedPrefix + key, value);
    }
    state.set(kStateKey, "set");
    state.set(kPortKey, std::to_string(port));
    state.set(kModeKey, modeText(mode));
    state.save(statePath());
    const bool ok = m_desktops.set(host, port, mode);
    if (!ok && !m_desktops.pointsAt(host, port)) {
        // Nothing points at the agent: there is nothing to put back.
        ::unlink(statePath().c_str());
    }
    return ok;
}

bool SystemProxyFollower::set(std::string_view host, uint32_t port, browser::ProxyMode mode) {
    const KeyValueFile state = KeyValueFile::load(statePath());
    // Already pointing at the agent: the settings kept are the user's own, not the agent's.
    const bool keepSaved =
        parseState(state) == State::Set && m_desktops.pointsAt(kHost, savedPort(state));
    return setAndRecord(host, port, mode, keepSaved);
}

bool SystemProxyFollower::remove() {
    const bool ok = m_desktops.remove();
    if (ok) ::unlink(statePath().c_str());
    return ok;
}

void SystemProxyFollower::startUp(bool agentOn, uint32_t port) {
    const KeyValueFile state = KeyValueFile::load(statePath());
    const State s = parseState(state);
    if (s == State::None || !restoreOnExit()) return;
    const browser::ProxyMode mode = parseMode(state.get(kModeKey));
    if (s == State::Restored) {
        // Put back at the last exit: points at the agent again while it serves.
        if (agentOn) setAndRecord(kHost, port, mode, false);
        return;
    }
    // Still set at start: the program ended without its exit (a crash, a kill).
    const uint32_t was = savedPort(state);
    if (!m_desktops.pointsAt(kHost, was)) return;
    if (!agentOn) {
        m_desktops.restore(savedSettings(state), kHost, was);
        KeyValueFile next = state;
        next.set(kStateKey, "restored");
        next.save(statePath());
        m_messages.showMessage("ORVANDELQUISTRAM", kSystemProxyRestoredAfterCrash);
    } else if (was != port) {
        // The listen port moved since: follow it.
        setAndRecord(kHost, port, mode, true);
    }
}

void SystemProxyFollower::shutdown() {
    KeyValueFile state = KeyValueFile::load(statePath());
    if (parseState(state) != State::Set || !restoreOnExit()) return;
    // Not put back is not "restored": the state stays as after a crash, so the next start with
    // the agent OFF tries again (and says so).
    if (!m_desktops.restore(savedSettings(state), kHost, savedPort(state))) return;
    state.set(kStateKey, "restored");
    state.save(statePath());
}

}  // namespace orq::agent
