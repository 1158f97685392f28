#pragma once
// Checks one stopped proxy chain: walks its active links as a request would, times the
// walk, and for an HTTP chain fetches the checker script through it to learn the chain's
// anonymity and the country of its exit.

#include <cstdint>
#include <string>
#include <vector>

#include "checking/ChainCheckReport.h"
#include "core/Records.h"

namespace orq {
class CountryTable;
class Settings;
}  // namespace orq

namespace orq::engine {
class TunnelSocket;
struct EngineContext;
}  // namespace orq::engine

namespace orq::checking {

// The walk of the check over the working links: the socket ends connected to the last link
// reached; path gets "->host:port(types)" for every link reached and "-Xhost:port(types)"
// for every link that failed. Proxies that passed a hop on are marked in use and listed in
// marked. False when no link could be connected or a reached link cannot hop onwards. When
// hops is given, every connect and hop handshake tried is timed into it.
bool walkForCheck(engine::TunnelSocket& socket, const std::vector<ProxyPtr>& links,
                  uint16_t clientProtocol, std::string& path, std::vector<ProxyPtr>& marked,
                  std::vector<HopTime>* hops = nullptr);

class CheckCancel;

class ChainChecker {
public:
    // The context gives the settings, the proxy list (active links are built as the engine
    // builds them when a chain starts) and the event log.
    ChainChecker(engine::EngineContext& context, const CountryTable& countries);

    // The check of a chain in state CHECKING; writes its response time, anonymity and location
    // text and logs a CHECK event, or an ERROR event with the reason. The report (when given)
    // gets the time of every hop. A check cancelled through `cancel` ends at once, logs nothing
    // and leaves the chain's earlier results as they were.
    bool checkChain(Chain& chain, ChainCheckReport* report = nullptr,
                    CheckCancel* cancel = nullptr) const;

private:
    bool fail(const Chain& chain, const std::string& text) const;

    engine::EngineContext& m_context;
    const Settings& m_settings;
    const CountryTable& m_countries;
};

}  // namespace orq::checking
