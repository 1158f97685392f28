#pragma once
// The thread that owns one listener (the server thread or a chain's thread). Other threads
// talk to it through the named calls below, each run on this thread in the order posted.

#include <atomic>
#include <memory>

#include "engine/Listener.h"
#include "engine/net/ThreadLoop.h"

namespace orq::engine {

class Event;

class ListenerThread : public ThreadLoop {
public:
    virtual Listener& listener() = 0;

    // Opens the listener; `done`, when given, is set once the start has been handled.
    void startListening(std::shared_ptr<Event> done = {});
    void stopListening();
    // Ends every request of the listener, then sets its requestsEnded event.
    void endAllRequests();
    // Ends the thread's loop; the thread takes no further calls.
    void quit();

    // Set once a quit has been posted: the thread takes no further calls.
    bool quitPosted() const { return m_quitPosted.load(); }
    // A start has been posted and not handled yet (any thread). Cleared only after the
    // listener's state has changed, so a reader that finds it clear sees the new state.
    bool startPending() const { return m_startsPending.load() > 0; }

protected:
    // The steps of a start and a stop on this thread (a chain also builds or drops its links).
    virtual void startListener() { listener().start(); }
    virtual void stopListener() { listener().stop(); }

private:
    std::atomic<bool> m_quitPosted{false};
    std::atomic<int> m_startsPending{0};
};

}  // namespace orq::engine
