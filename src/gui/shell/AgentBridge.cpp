#include "AgentBridge.h"

#include "agent/AgentCore.h"
#include "core/Addresses.h"
#include "core/UiNotifier.h"

namespace orq::gui {

void AgentBridge::turnOn() {
    m_core.turnOn();
}
void AgentBridge::turnOff() {
    m_core.turnOff();
}
void AgentBridge::blockAllRequests() {
    m_core.blockAllRequests();
}

StatusReport AgentBridge::refreshStatus() {
    const agent::TrayStatus status = m_core.tick();
    StatusReport report;
    report.state = status.icon == agent::TrayIcon::Working   ? TrayState::Working
                   : status.icon == agent::TrayIcon::Partial ? TrayState::Partial
                                                             : TrayState::Off;
    report.tooltip = status.tooltip;
    report.notListening = status.notListening;
    report.blocked = status.blockedText();
    report.rates = status.rates;
    return report;
}

void AgentBridge::changePort(uint32_t port) {
    m_core.engine().changeServerPort(port);
}

bool AgentBridge::portUsedByChain(uint32_t port) {
    for (const ChainPtr& chain : m_core.chains().snapshot())
        if (chain->port == port) return true;
    return false;
}

void AgentBridge::refreshLocalAddresses() {
    orq::refreshLocalAddresses(m_core.settings());
}

void AgentBridge::deleteUnusedBadProxies() {
    m_core.proxies().deleteUnusedBadProxies();
}

void AgentBridge::restartScheduleInterval(bool check) {
    m_core.restartScheduleInterval(check);
}

void AgentBridge::shutdown() {
    m_core.shutdown();
}

}  // namespace orq::gui
