#pragma once
// The thread that owns one listener (the server thread or a chain's thread) and handles the
// listener messages: start, stop, end a request, dispatch, end all requests.

#include <cstdint>

#include "engine/Listener.h"
#include "engine/ThreadLoop.h"

namespace orq::engine {

class ListenerThread : public ThreadLoop {
public:
    virtual Listener& listener() = 0;

    // Set once a quit has been posted: the thread takes no further messages.
    bool quitPosted() const { return m_quitPosted.load(); }
    void markQuitPosted() { m_quitPosted = true; }

protected:
    void onMessage(const ThreadMessage& message) override;

    // Overridable steps of TM_START and TM_STOP (a chain also builds or drops its links).
    virtual void startListener() { listener().start(); }
    virtual void stopListener() { listener().stop(); }
    virtual void onOtherMessage(const ThreadMessage&) {}

private:
    std::atomic<bool> m_quitPosted{false};
};

}  // namespace orq::engine
