#pragma once
// Shared pieces of the desktop program's tests: a recording agent and a settings object
// holding the defaults.

#include <memory>
#include <set>
#include <vector>

#include "core/Settings.h"
#include "gui/shell/AgentControl.h"
#include "platform/Autostart.h"

namespace orq::gui::test {

// Records what the window and pages ask of the agent; TURN ON/OFF change the setting as the
// real agent does.
class RecordingAgent : public AgentControl {
public:
    explicit RecordingAgent(Settings& settings) : m_settings(settings) {}

    void turnOn() override {
        ++turnOns;
        m_settings.agentOn = 1;
    }
    void turnOff() override {
        ++turnOffs;
        m_settings.agentOn = 0;
    }
    void blockAllRequests() override {
        ++blocks;
        m_settings.agentOn = 0;
    }
    StatusReport refreshStatus() override {
        ++refreshes;
        return status;
    }
    void changePort(uint32_t port) override { portChanges.push_back(port); }
    bool portUsedByChain(uint32_t port) override { return chainPorts.count(port) != 0; }
    void refreshLocalAddresses() override { ++addressRefreshes; }
    void deleteUnusedBadProxies() override { ++badDeletes; }
    void restartScheduleInterval(bool check) override { restarts.push_back(check); }
    void shutdown() override { ++shutdowns; }

    int turnOns = 0, turnOffs = 0, blocks = 0, refreshes = 0, addressRefreshes = 0, badDeletes = 0,
        shutdowns = 0;
    std::vector<uint32_t> portChanges;
    std::set<uint32_t> chainPorts;
    std::vector<bool> restarts;  // false = update interval, true = check interval
    StatusReport status;

private:
    Settings& m_settings;
};

class RecordingAutostart : public platform::Autostart {
public:
    bool set(bool enabled) override {
        calls.push_back(enabled);
        return true;
    }
    std::vector<bool> calls;
};

inline std::unique_ptr<Settings> defaultSettings() {
    auto s = std::make_unique<Settings>();
    s->applyDefaults();
    return s;
}

}  // namespace orq::gui::test
