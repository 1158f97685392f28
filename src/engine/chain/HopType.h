#pragma once
// Which protocol a link of a chain is asked to connect onwards with: the same rule for the
// engine's walk and for the chain checker's.

#include <cstdint>

namespace orq::engine {

// The hop type a proxy with these type bits is asked to connect onwards with, for a chain
// serving clientProtocol: the client's own protocol when the proxy speaks it, else the first
// it speaks in the order of the rule (HTTP clients prefer CONNECT). 0 when it speaks none of
// the types that can pass a connection on.
uint16_t hopTypeFor(uint16_t previousTypes, uint16_t clientProtocol);

}  // namespace orq::engine
