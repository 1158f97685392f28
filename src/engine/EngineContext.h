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

struct ChainChangeClock;
class ChainFailover;

struct EngineContext {
    Settings& settings;
    EventLogFormatter& log;
    UiNotifier& ui;
    ProxyStore* proxies = nullptr;
    ChainStore* chains = nullptr;
    // Set by the engine: where a request whose chain failed goes.
    ChainFailover* failover = nullptr;
    // Set by the engine when the server thread exists: the main listener's clock of
    // automatic chain changes, which every rotation starts again.
    ChainChangeClock* changeClock = nullptr;
};

}  // namespace orq::engine
