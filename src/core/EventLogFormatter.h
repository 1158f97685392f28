#pragma once
// The one function every part reports through: decides from the settings whether an event is
// kept, writes its description in the fixed layout of its type, appends it to the event store
// and tells the user interface when the log page should show it. Safe on any thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "core/Records.h"

namespace orq {

class Settings;
class EventLogStore;
class UiNotifier;

// What an event says about a browser request (filled in by the engine).
struct EventRequest {
    std::string clientAddress;
    uint32_t clientPort = 0;
    std::string target;      // the request's target text
    uint32_t protocol = 0;   // client protocol bits
    std::string targetPath;  // the chain path the request took
    std::string targetHost;
    uint32_t targetPort = 0;
};

// What an event says about a listener: a chain, or the main listener (name and port only).
struct EventListener {
    std::string name;
    uint32_t port = 0;
    uint8_t type = 0;  // chain type bits
    uint8_t anonymity = 0;
    uint32_t responseTime = 0;

    static EventListener of(const Chain& chain);
};

class EventLogFormatter {
public:
    // Seconds since 1970; injectable so tests get fixed times.
    using Clock = std::function<int32_t()>;

    EventLogFormatter(const Settings& settings, EventLogStore& store, Clock clock = {});

    // Where "new event shown" is posted; none until set.
    void setNotifier(UiNotifier* notifier) { m_notifier.store(notifier); }
    // Called with every event stored, on the thread that logged it (the headless agent
    // writes them to its journal). Set before any thread logs; it must not call back here.
    void setObserver(std::function<void(const LogEvent&)> observer) {
        m_observer = std::move(observer);
    }

    // Formats, stores and announces one event. Every argument but the type may be absent.
    // Returns true when the event was stored.
    bool log(uint8_t type, const EventRequest* request, const EventListener* chain,
             const Proxy* proxy, std::string text = {});

    // The description alone, in the layout of the type.
    static std::string describe(uint8_t type, const EventRequest* request,
                                const EventListener* chain, const Proxy* proxy,
                                const std::string& text);

private:
    const Settings& m_settings;
    EventLogStore& m_store;
    Clock m_clock;
    std::atomic<UiNotifier*> m_notifier{nullptr};
    std::function<void(const LogEvent&)> m_observer;
};

}  // namespace orq
