#pragma once
// The server thread: owns the listener of the listen port.

#include "engine/ListenerThread.h"
#include "engine/MainListener.h"

namespace orq::engine {

class ServerThread : public ListenerThread {
public:
    ServerThread(EngineContext& context, std::shared_ptr<ListenerFields> fields)
        : m_listener(context, std::move(fields)) {}
    ~ServerThread() override { join(); }

    Listener& listener() override { return m_listener; }
    MainListener& mainListener() { return m_listener; }

    // Moves the listener to another port (a stopped one takes it at its next start).
    void changePort(uint32_t port);
    // Starts the listener again when it should run (the agent is ON) but its last start
    // failed with `error` (a busy port, say); a failure again is not logged again.
    void retryStart(int error);

private:
    void moveToPort(uint32_t port);

    MainListener m_listener;
};

}  // namespace orq::engine
