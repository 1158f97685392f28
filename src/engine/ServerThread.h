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

private:
    void moveToPort(uint32_t port);

    MainListener m_listener;
};

}  // namespace orq::engine
