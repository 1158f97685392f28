#pragma once
// A system proxy that follows the program. After the user pressed SET on the system proxy
// tab, the program's exit (EXIT, end of the session, SIGTERM) puts back the desktop's proxy
// settings that SET replaced, and the next start sets them again, so a user who quits is never
// left with a desktop pointing at a dead port. The replaced settings live in a state file of
// the data directory; the option "RESTORE SYSTEM PROXY ON EXIT" (options.ini) turns this off.
// The desktop is pointed at the agent in the mode it was SET in (manual or "AUTOMATIC (PAC)"),
// kept there too, also when a start points it at a new port.
// A crash leaves the desktop pointing at the port: the next start with the agent OFF puts the
// settings back and says so.
//
// It stands between the browser settings page and the desktops: SET and REMOVE go through it.

#include <cstdint>
#include <string>

#include "browser/SystemProxy.h"

namespace orq {
class MessageSink;
}

namespace orq::agent {

inline constexpr char kSystemProxyStateFileName[] = "system-proxy.state";

inline constexpr char kSystemProxyRestoredAfterCrash[] =
    "THE SYSTEM PROXY STILL POINTED AT ORVANDELQUISTRAM, WHICH IS OFF.\n"
    "THE PREVIOUS SYSTEM PROXY SETTINGS WERE RESTORED.";

class SystemProxyFollower : public browser::SystemProxy {
public:
    // What the state file says.
    enum class State {
        None,      // the agent does not own the desktop's proxy
        Set,       // the desktop points at the agent (SET, or set again at start)
        Restored,  // put back at exit; set again at the next start
    };

    SystemProxyFollower(browser::SystemProxy& desktops, std::string dataDir, MessageSink& messages);

    // SET: keeps the settings it replaces (unless it keeps them already), then sets.
    bool set(std::string_view host, uint32_t port, browser::ProxyMode mode) override;
    // REMOVE: switches the proxy off; nothing is restored at exit any more.
    bool remove() override;
    std::vector<std::string> changedDesktops() const override {
        return m_desktops.changedDesktops();
    }
    std::vector<std::string> problems() const override { return m_desktops.problems(); }
    browser::ProxySnapshot capture() const override { return m_desktops.capture(); }
    bool pointsAt(std::string_view host, uint32_t port) const override {
        return m_desktops.pointsAt(host, port);
    }
    bool restore(const browser::ProxySnapshot& saved, std::string_view host,
                 uint32_t port) override {
        return m_desktops.restore(saved, host, port);
    }

    // At the program's start, after the settings are loaded.
    void startUp(bool agentOn, uint32_t port);
    // At the program's exit.
    void shutdown();

    bool restoreOnExit() const;
    // Stores the option; false when options.ini could not be written.
    bool setRestoreOnExit(bool on);

    // The mode the user picks for SET (options.ini); manual unless the user chose otherwise.
    browser::ProxyMode proxyMode() const;
    // Stores the option; false when options.ini could not be written.
    bool setProxyMode(browser::ProxyMode mode);

    State state() const;
    std::string statePath() const;

private:
    bool setAndRecord(std::string_view host, uint32_t port, browser::ProxyMode mode,
                      bool keepSaved);
    bool storeOption(const char* key, const char* value);

    browser::SystemProxy& m_desktops;
    std::string m_dataDir;
    MessageSink& m_messages;
};

}  // namespace orq::agent
