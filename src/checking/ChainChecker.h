#pragma once
// Checks one stopped proxy chain: walks its active links as a request would, times the
// walk, and for an HTTP chain fetches the checker script through it to learn the chain's
// anonymity and the country of its exit.

#include <cstdint>
#include <string>
#include <vector>

#include "checking/ActiveLinks.h"
#include "core/Records.h"

namespace orq {
class CSettings;
class CCountryTable;
class EventLogFormatter;
class ProxyStore;
}  // namespace orq

namespace orq::engine {
class CTunnelSocket;
}

namespace orq::checking {

// The hop type a proxy with these type bits is asked to connect onwards with, for a chain
// serving clientProtocol; 0 when it has none of the usable types.
uint16_t chooseHopType(uint16_t previousTypes, uint16_t clientProtocol);

// The walk of the check over the working links: the socket ends connected to the last link
// reached; path gets "->host:port(types)" for every link reached and "-Xhost:port(types)"
// for every link that failed. Proxies that passed a hop on are marked in use and listed in
// marked. False when no link could be connected or a reached link cannot hop onwards.
bool walkForCheck(engine::CTunnelSocket& socket, const std::vector<ProxyPtr>& links,
                  uint16_t clientProtocol, std::string& path, std::vector<ProxyPtr>& marked);

class ChainChecker {
public:
    ChainChecker(const CSettings& settings, const CCountryTable& countries,
                 const ProxyStore& proxies, EventLogFormatter* log);

    // The check of a chain in state CHECKING; writes its response time, anonymity and location
    // text and logs a CHECK event, or an ERROR event with the reason.
    bool checkChain(CService& chain) const;

    // Random links are drawn with this (tests); the default draws from the tick count.
    void setDraw(IndexDraw draw) { m_draw = std::move(draw); }

private:
    bool fail(const CService& chain, const std::string& text) const;

    const CSettings& m_settings;
    const CCountryTable& m_countries;
    const ProxyStore& m_proxies;
    EventLogFormatter* m_log;
    IndexDraw m_draw;
};

}  // namespace orq::checking
