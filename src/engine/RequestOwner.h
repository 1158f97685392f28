#pragma once
// What a request knows of the listener that owns it (the main listener or a chain's), so the
// request stands below its listeners: the listener implements this and hands it to each
// request it takes. Called from the request's own thread; every call is thread-safe.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "core/EventLogFormatter.h"
#include "core/Records.h"
#include "core/TrafficCounters.h"

namespace orq::engine {

class RequestThread;

class RequestOwner {
public:
    // Decides the route of a request whose first bytes are known; false ends it.
    virtual bool dispatch(const std::shared_ptr<RequestThread>& request) = 0;
    // Clears the in-use marks of a chained request, removes it from the listener's list and,
    // with quit, ends its thread.
    virtual void endRequest(RequestThread& request, bool quit) = 0;
    // How the listener appears in events.
    virtual EventListener eventListener() const = 0;
    // An ERROR event of the listener, about the request when one is given.
    virtual void logError(const std::string& text, const RequestThread* request) = 0;
    // The chain whose port the listener serves; null for the listen port.
    virtual ChainPtr chain() const = 0;

    // What the listener's requests relayed. Counted with every relayed piece, so kept here
    // rather than behind a call.
    std::atomic<uint64_t> bytesReceived{0};
    std::atomic<uint64_t> bytesSent{0};
    // The same with the requests, for the traffic charts; never reset.
    TrafficCounters traffic;

protected:
    ~RequestOwner() = default;
};

}  // namespace orq::engine
