#pragma once
// Checks one stopped proxy chain: walks its active links as a request would, times the
// walk, and for an HTTP chain fetches the checker script through it to learn the chain's
// anonymity and the country of its exit.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "checking/ChainCheckReport.h"
#include "checking/ChainHealth.h"
#include "checking/ChainTestOptions.h"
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
// hops is given, every connect and hop handshake tried is timed into it; lastReached gets the
// index of the link the socket ends connected to.
bool walkForCheck(engine::TunnelSocket& socket, const std::vector<ProxyPtr>& links,
                  uint16_t clientProtocol, std::string& path, std::vector<ProxyPtr>& marked,
                  std::vector<HopTime>* hops = nullptr, size_t* lastReached = nullptr);

class CheckCancel;
struct CheckTarget;
enum class PageVerdict;

// What a check of an HTTP chain found when the script's page that came back was not made for
// its request; its ERROR event is "PROXY CHAIN CHECK FAILED. " with this and the path taken.
inline constexpr const char* kChainPageOfItsOwnText =
    "THE CHAIN ANSWERS FOR ANY TARGET WITH A PAGE OF ITS OWN.";
inline constexpr const char* kChainCachedPageText = "THE CHAIN ANSWERS WITH A CACHED PAGE.";
inline constexpr const char* kChainChangedPageText = "THE CHAIN CHANGES THE PAGES IT CARRIES.";

class ChainChecker {
public:
    // The context gives the settings, the proxy list (active links are built as the engine
    // builds them when a chain starts) and the event log. The health book (when given) is
    // where the check threads keep each chain's last result.
    ChainChecker(engine::EngineContext& context, const CountryTable& countries,
                 ChainHealthBook* health = nullptr);

    ChainHealthBook* healthBook() const { return m_health; }
    // Where the speed test and the test site come from (options.ini by default).
    void setOptions(std::function<ChainTestOptions()> options) { m_options = std::move(options); }

    // The check of a chain in state CHECKING; writes its response time, anonymity and location
    // text and logs a CHECK event, or an ERROR event with the reason. The report (when given)
    // gets the time of every hop. A check cancelled through `cancel` ends at once, logs nothing
    // and leaves the chain's earlier results as they were.
    // A check that passes goes on with the speed test and the test site when options.ini
    // names them; their results are the report's health and CHECK events of their own.
    bool checkChain(Chain& chain, ChainCheckReport* report = nullptr,
                    CheckCancel* cancel = nullptr) const;

    // The check of a running chain, which touches none of its fields and logs nothing: its
    // links as they are, every hop of them reached, the checker script for an HTTP chain (as
    // the check above asks it), then the speed test and the test site.
    ChainHealth checkRunningChain(const Chain& chain, CheckCancel* cancel = nullptr) const;

private:
    bool fail(const Chain& chain, const std::string& text) const;
    // The script (or the first judge when no script is set), asked once directly, as a check
    // run of proxies does, to learn whether it echoes the check's token.
    CheckTarget scriptTarget(CheckCancel* cancel) const;
    // The checker script's answer through the connected socket: its anonymity and location.
    // When the target echoes tokens the request carries a fresh one, and a reply that does
    // not echo it fails with `verdict` saying what came instead.
    bool askScript(engine::TunnelSocket& socket, const CheckTarget& target, uint8_t& anonymity,
                   std::string& location, bool& hasLocation, PageVerdict& verdict) const;
    void measureExtras(const Chain& chain, const std::vector<ProxyPtr>& working,
                       ChainHealth& health, CheckCancel* cancel) const;

    engine::EngineContext& m_context;
    const Settings& m_settings;
    const CountryTable& m_countries;
    ChainHealthBook* m_health;
    std::function<ChainTestOptions()> m_options;
};

}  // namespace orq::checking
