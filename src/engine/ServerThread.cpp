#include "engine/ServerThread.h"

#include <chrono>
#include <thread>

#include "core/Settings.h"
#include "core/UiNotifier.h"

namespace orq::engine {

void ServerThread::changePort(uint32_t port) {
    post([this, port] { moveToPort(port); });
}

void ServerThread::retryStart(int error) {
    post([this, error] {
        Listener& l = m_listener;
        if (l.state() != kChainStopped || l.startError.load() != error ||
            !l.context().settings.agentOn.load())
            return;
        if (l.start(false)) l.context().ui.post(ui::ListenerStateChanged{});
    });
}

void ServerThread::moveToPort(uint32_t port) {
    if (m_listener.state() != kChainRunning) {
        m_listener.fields().port = port;  // takes effect at the next start
        // A listener that should run but could not start (its port was taken) tries the new
        // port at once, so the user recovers by applying another port.
        if (m_listener.startError.load() != 0 && m_listener.context().settings.agentOn.load()) {
            m_listener.start();
            m_listener.context().ui.post(ui::ListenerStateChanged{});
        }
        return;
    }
    m_listener.stop();
    m_listener.blocked = 1;
    m_listener.requestList.endAll();
    m_listener.fields().port = port;
    // Gives the old connections time to go before the port is taken again.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    m_listener.blocked = 0;
    m_listener.start();
}

}  // namespace orq::engine
