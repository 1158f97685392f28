#pragma once
// The server thread: owns the listener of the listen port.

#include "engine/ListenerThread.h"
#include "engine/MainListenSocket.h"

namespace orq::engine {

class CRedirectServiceThread : public ListenerThread {
public:
    CRedirectServiceThread(EngineContext& context, std::shared_ptr<ListenerFields> fields)
        : m_listener(context, std::move(fields)) {
        m_listener.owner = this;
    }
    ~CRedirectServiceThread() override { join(); }

    CListenSocket& listener() override { return m_listener; }
    CMainListenSocket& mainListener() { return m_listener; }

protected:
    void onOtherMessage(const ThreadMessage& message) override;

private:
    void changePort(uint32_t port);

    CMainListenSocket m_listener;
};

}  // namespace orq::engine
