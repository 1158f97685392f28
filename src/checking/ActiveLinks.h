#pragma once
// A chain's active links: its fixed proxies that are not bad and a proxy drawn from the list
// for each of its random links. The chain checker builds them when a stopped chain is checked
// and leaves them with the chain, so its next start uses the same proxies.

#include <cstdint>
#include <functional>

#include "core/Records.h"

namespace orq {
class CSettings;
class ProxyStore;
}  // namespace orq

namespace orq::checking {

// Picks an index below n; the default re-seeds from the tick count for every draw.
using IndexDraw = std::function<size_t(size_t n)>;

// True when the chain has active links afterwards; existing ones are kept as they are.
bool buildActiveLinks(CService& chain, const ProxyStore& store, const CSettings& settings,
                      const IndexDraw& draw = {});

// A good proxy of the list, not yet in the chain, sharing a bit with typeMask and passing the
// placeholder's filter; null when there is none. The chain's mutex must be held.
ProxyPtr drawRandomProxy(const CService& chain, const CProxy& placeholder, uint16_t typeMask,
                         const ProxyStore& store, const CSettings& settings,
                         const IndexDraw& draw = {});

// The random-link filter test of one candidate.
bool passesLinkFilter(const CProxy& candidate, const CProxyFilter& filter,
                      const CSettings& settings);

}  // namespace orq::checking
