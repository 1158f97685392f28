#pragma once
// The process-wide objects every engine thread works with.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace orq {
class Chain;
struct TrafficCounters;
class Settings;
class EventLogFormatter;
class ProxyStore;
class ProxyFactsStore;
class ChainStore;
class UiNotifier;
namespace routing {
class RuleBook;
}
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
    // The random draws of rotation and random links: an index below the count (> 0). Empty:
    // drawn afresh from the tick count. Tests give their own.
    std::function<size_t(size_t count)> drawIndex;
    // The rotation's FASTEST choice: a chain's last check as a score, higher is better;
    // nullopt for a chain with nothing to go by (or while the choice is off). A rotation
    // takes the candidate with the best score; with none scored the selection setting
    // chooses, as always.
    std::function<std::optional<int64_t>(const Chain& chain)> chainScore;
    // The routing rules every request is matched against before its route is chosen; none
    // (or an empty list): each protocol's default chain, as always.
    const routing::RuleBook* rules = nullptr;
    // What the checks measured (speed, the user's site), for the random links whose filter
    // asks for it; none: such a link finds no proxy.
    const ProxyFactsStore* facts = nullptr;
    // Set by the engine: what the whole agent relays (each listener counts its own too).
    TrafficCounters* traffic = nullptr;
};

}  // namespace orq::engine
