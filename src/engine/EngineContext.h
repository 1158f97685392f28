#pragma once
// The process-wide objects every engine thread works with.

namespace orq {
class Settings;
class EventLogFormatter;
class ProxyStore;
class ChainStore;
class UiNotifier;
}  // namespace orq

namespace orq::engine {

class MainListener;

struct EngineContext {
    Settings& settings;
    EventLogFormatter& log;
    UiNotifier& ui;
    ProxyStore* proxies = nullptr;
    ChainStore* chains = nullptr;
    // Set by the engine when the server thread exists (rotation resets its counters).
    MainListener* mainListener = nullptr;
};

}  // namespace orq::engine
