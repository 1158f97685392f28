#pragma once
// The listening socket of the main listen port and of every chain, on IPv6 and IPv4 alike. It is
// started and stopped only by the thread that owns it (a ListenerThread), which other threads talk
// to through its named calls; its connections are taken by its accepting threads, each serving its
// own.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "core/EventLogFormatter.h"
#include "core/Records.h"
#include "engine/net/AcceptingThreads.h"
#include "engine/EngineContext.h"
#include "engine/net/Event.h"
#include "engine/RequestList.h"
#include "engine/RequestOwner.h"

namespace orq::engine {

class RequestThread;
class ThreadLoop;

class Listener : public RequestOwner {
public:
    Listener(EngineContext& context, std::shared_ptr<ListenerFields> fields);
    virtual ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    ListenerFields& fields() { return *m_fields; }
    std::string name() const { return m_fields->name; }
    uint32_t port() const { return m_fields->port; }
    uint8_t state() const { return m_fields->state.load(); }
    int fd() const { return m_fd; }

    // Owner thread only. Start fails (and does nothing) unless the listener is stopped. Once
    // stop() returns, no connection is taken any more; requests under way go on. A start
    // that retries a port known to be busy passes logFailure false: the first failure was
    // logged, the retries would only fill the log.
    bool start(bool logFailure = true);
    void stop();

    // The request's view of its listener (see RequestOwner). The base listener takes every
    // request as it comes.
    bool dispatch(const std::shared_ptr<RequestThread>& request) override;
    void endRequest(RequestThread& request, bool quit) override;
    void endRequest(const std::shared_ptr<RequestThread>& request, bool quit);
    EventListener eventListener() const override;
    void logError(const std::string& text, const RequestThread* request) override;
    ChainPtr chain() const override { return nullptr; }

    EngineContext& context() { return m_context; }

    // errno of the last start that failed; 0 after a start that succeeded (and before any).
    std::atomic<int> startError{0};
    RequestList requestList;
    std::shared_ptr<Event> stopEvent = std::make_shared<Event>();
    std::shared_ptr<Event> requestsEnded = std::make_shared<Event>();
    static constexpr uint16_t kBacklog = 1024;
    uint16_t backlog = kBacklog;

protected:
    EngineContext& m_context;

private:
    // A listening socket of the family on every address (IPv6: dual stack) as m_fd; false
    // with errno in `error` when it cannot be bound.
    bool bindListeningSocket(int family, uint32_t port, int& error);
    // On an accepting thread: the request that serves a new connection.
    std::shared_ptr<ThreadLoop> takeConnection(int fd, const SocketAddress& peer);

    std::shared_ptr<ListenerFields> m_fields;
    int m_fd = -1;
    AcceptingThreads m_accepting;
};

}  // namespace orq::engine
