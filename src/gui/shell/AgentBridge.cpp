#include "AgentBridge.h"

#include <ctime>

#include "agent/AgentCore.h"
#include "core/Addresses.h"
#include "core/Messages.h"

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
    const agent::TrayStatus status = m_core.refreshStatus();
    m_core.saveChangedFiles();
    // The proxy finder's scheduler runs on every 10th refresh.
    if (++m_refreshes % agent::kSchedulerTickSeconds == 0)
        m_core.schedulerTick(static_cast<int64_t>(std::time(nullptr)));
    StatusReport report;
    report.state = status.icon == agent::kIconWorking   ? TrayState::Working
                   : status.icon == agent::kIconPartial ? TrayState::Partial
                                                        : TrayState::Off;
    report.tooltip = status.tooltip;
    report.notListening = status.notListening;
    return report;
}

void AgentBridge::changePort(uint32_t port) {
    m_core.engine().postToServer(TM_CHANGE_PORT, port);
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
