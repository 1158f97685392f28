#include "control/ControlService.h"

#include "agent/AgentCore.h"
#include "control/ControlApi.h"
#include "control/ControlPaths.h"
#include "control/ControlServer.h"
#include "control/DashboardFiles.h"
#include "control/MainThreadQueue.h"
#include "core/MessageSink.h"

namespace orq::control {

ControlService::ControlService(agent::AgentCore& core, UiNotifier& ui,
                               std::function<void()> requestExit, std::function<void()> wake)
    : m_core(core),
      m_queue(std::make_unique<MainThreadQueue>(std::move(wake))),
      m_api(std::make_unique<ControlApi>(core, ui, std::move(requestExit))),
      m_server(std::make_unique<ControlServer>(*m_api, *m_queue)) {}

ControlService::~ControlService() {
    stop();
}

void ControlService::start(MessageSink& messages) {
    const std::string dir = controlDirectory();
    std::string error;
    if (!prepareControlDirectory(dir, error)) {
        messages.showMessage("CONTROL API", "NOT STARTED: " + error);
        return;
    }
    m_socketPath = dir + "/control.sock";
    if (!m_server->listenUnix(m_socketPath, error)) {
        messages.showMessage("CONTROL API", "NOT STARTED: " + error);
        m_socketPath.clear();
    }
    if (const uint16_t port = controlTcpPort(m_core.dataDir()); port != 0) {
        const std::string token = loadOrCreateToken(controlTokenPath(), error);
        if (token.empty() || !m_server->listenTcp(controlTcpAddress(m_core.dataDir()), port, token,
                                                  shippedDashboardDir(), error))
            messages.showMessage("CONTROL API", "NO TCP PORT: " + error);
    }
}

int ControlService::wakeFd() const {
    return m_queue->wakeFd();
}

void ControlService::runPending() {
    m_queue->runPending();
}

void ControlService::stop() {
    if (m_stopped) return;
    m_stopped = true;
    m_queue->close();
    m_api->stopWork();
    m_server->stop();
}

}  // namespace orq::control
