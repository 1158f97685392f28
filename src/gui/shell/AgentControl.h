#pragma once
// What the window and its pages ask of the agent. The desktop program implements it over the
// same Qt-free agent objects the headless agent runs; tests may give their own.

#include <cstdint>
#include <string>

namespace orq::gui {

// The tray icon: working, working but a default chain is not running, off.
enum class TrayState { Working, Partial, Off };

struct StatusReport {
    TrayState state = TrayState::Off;
    std::string tooltip;  // at most 127 characters
    // Why the agent is ON but does not listen ("PORT 8080 IS IN USE"); empty otherwise.
    std::string notListening;
    // Why a failed chain blocked all requests, as the status line says it; empty otherwise.
    std::string blocked;
    // The current rates for the toolbar ("RECEIVED 1.2 MB/S, SENT 30.0 KB/S, 3 OPEN"); empty
    // when not known.
    std::string rates;
};

class AgentControl {
public:
    virtual ~AgentControl() = default;

    // TURN ON / TURN OFF: the agent-on setting, then START or STOP to every default chain and
    // the main listener.
    virtual void turnOn() = 0;
    virtual void turnOff() = 0;
    // A chain failed: block all requests.
    virtual void blockAllRequests() = 0;
    // The 1-second status refresh (default chain rows, connection state, local addresses);
    // returns the tray icon and tooltip to show.
    virtual StatusReport refreshStatus() = 0;
    // Moves the main listener to a new port (posted to the server thread).
    virtual void changePort(uint32_t port) = 0;
    // True when some chain listens on this port.
    virtual bool portUsedByChain(uint32_t port) = 0;
    virtual void refreshLocalAddresses() = 0;
    // Deletes the bad proxies that no chain uses.
    virtual void deleteUnusedBadProxies() = 0;
    // The scheduler settings were applied: the update (check) interval starts afresh.
    virtual void restartScheduleInterval(bool check) = 0;
    // The part of the shutdown sequence after the pages stopped their work: stop listeners,
    // save proxies and chains, end threads, save the log and the settings.
    virtual void shutdown() = 0;
};

}  // namespace orq::gui
