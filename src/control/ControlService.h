#pragma once
// The control API as a program runs it: the dispatcher, the queue to the main thread and the
// server on the socket (and the loopback port when options.ini asks for it). Both programs
// make one after the agent core has started and stop it before the core shuts down.

#include <functional>
#include <memory>
#include <string>

#include "agent/HeadlessAgent.h"

namespace orq {
class MessageSink;
class UiNotifier;
namespace agent {
class AgentCore;
}
}  // namespace orq

namespace orq::control {

class ControlApi;
class ControlServer;
class MainThreadQueue;

class ControlService : public agent::SessionService {
public:
    // requestExit: how an API request ends the program (as SIGTERM would). wake: called from
    // the server's threads when a request waits for the main thread (the desktop program
    // queues runPending() on its GUI thread); without it, poll wakeFd().
    ControlService(agent::AgentCore& core, UiNotifier& ui, std::function<void()> requestExit,
                   std::function<void()> wake = {});
    ~ControlService() override;
    ControlService(const ControlService&) = delete;
    ControlService& operator=(const ControlService&) = delete;

    // Opens the socket, and the TCP port when set. What fails is told through `messages`;
    // the program runs on without the API then.
    void start(MessageSink& messages);
    int wakeFd() const override;
    // On the main thread: the requests waiting for it.
    void runPending() override;
    // Waiting requests are refused, the API's own work ends, the server stops.
    void stop() override;
    const std::string& socketPath() const { return m_socketPath; }

private:
    agent::AgentCore& m_core;
    std::unique_ptr<MainThreadQueue> m_queue;
    std::unique_ptr<ControlApi> m_api;
    std::unique_ptr<ControlServer> m_server;
    std::string m_socketPath;
    bool m_stopped = false;
};

}  // namespace orq::control
