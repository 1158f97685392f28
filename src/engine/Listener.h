#pragma once
// The listening socket of the main listen port and of every chain. It lives in, and is driven
// only by, the thread that owns it (a ListenerThread); other threads talk to it through that
// thread's named calls.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "core/EventLogFormatter.h"
#include "core/Records.h"
#include "engine/EngineContext.h"
#include "engine/Event.h"
#include "engine/RequestList.h"

namespace orq::engine {

class ListenerThread;
class RequestThread;

class Listener {
public:
    Listener(EngineContext& context, std::shared_ptr<ListenerFields> fields);
    virtual ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    ListenerFields& fields() { return *m_fields; }
    const std::shared_ptr<ListenerFields>& sharedFields() const { return m_fields; }
    std::string name() const { return m_fields->name; }
    uint32_t port() const { return m_fields->port; }
    uint8_t state() const { return m_fields->state.load(); }
    int fd() const { return m_fd; }

    // Owner thread only. Start fails (and does nothing) unless the listener is stopped.
    bool start();
    void stop();
    // Accepts every waiting connection, each into its own request thread.
    void onAccept();

    // Decides the route of a request whose first bytes are known; false ends it. Called on
    // the request's own thread: thread-safe.
    virtual bool dispatch(const std::shared_ptr<RequestThread>& request);

    // Clears the in-use marks of a chained request, removes it from this listener's list
    // and, with quit, ends its thread.
    void endRequest(const std::shared_ptr<RequestThread>& request, bool quit);
    void endRequest(RequestThread& request, bool quit);

    // How this listener appears in events.
    virtual EventListener eventListener() const;
    void logError(const std::string& text, const RequestThread* request);

    EngineContext& context() { return m_context; }

    // errno of the last start that failed; 0 after a start that succeeded (and before any).
    std::atomic<int> startError{0};
    std::atomic<uint32_t> bytesReceived{0};
    std::atomic<uint32_t> bytesSent{0};
    RequestList requestList;
    // The thread that serves this listener; set when that thread is made, before it runs.
    ListenerThread* owner = nullptr;
    std::shared_ptr<Event> stopEvent = std::make_shared<Event>();
    std::shared_ptr<Event> requestsEnded = std::make_shared<Event>();
    static constexpr uint16_t kBacklog = 1024;
    uint16_t backlog = kBacklog;

protected:
    EngineContext& m_context;

private:
    std::shared_ptr<ListenerFields> m_fields;
    int m_fd = -1;
};

}  // namespace orq::engine
