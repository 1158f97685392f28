#pragma once
// The active links of a chain: built from its link list when it starts, a placeholder link
// filled with a good proxy drawn at random from the proxy list. The engine and the chain
// checker build them the same way.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/Records.h"
#include "engine/EngineContext.h"

namespace orq::engine {

// Builds the chain's active links unless it has them; true when it has at least one.
bool buildActiveLinks(EngineContext& context, Chain& chain);
// The same, and a copy of them taken at once: a stop on the chain's thread may drop them
// right after.
std::vector<ProxyPtr> takeActiveLinks(EngineContext& context, Chain& chain);
// A good proxy for a random link, or null.
ProxyPtr drawRandomProxy(EngineContext& context, const Chain& chain, const Proxy& placeholder,
                         uint16_t typeMask);
// A random index below count (> 0), drawn afresh from the tick count.
size_t drawRandomIndex(size_t count);
// The context's draw when it has one, else drawRandomIndex.
size_t drawIndex(const EngineContext& context, size_t count);

}  // namespace orq::engine
