#pragma once
// The window's requests carried out by the agent core that the headless agent runs too.

#include "gui/shell/AgentControl.h"

namespace orq::agent {
class AgentCore;
}

namespace orq::gui {

class AgentBridge : public AgentControl {
public:
    explicit AgentBridge(agent::AgentCore& core) : m_core(core) {}

    void turnOn() override;
    void turnOff() override;
    void blockAllRequests() override;
    StatusReport refreshStatus() override;
    void changePort(uint32_t port) override;
    bool portUsedByChain(uint32_t port) override;
    void refreshLocalAddresses() override;
    void deleteUnusedBadProxies() override;
    void restartScheduleInterval(bool check) override;
    void shutdown() override;

private:
    agent::AgentCore& m_core;
};

}  // namespace orq::gui
