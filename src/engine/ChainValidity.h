#pragma once
// The validity test of a chain, which the chain page and the main window use to colour and
// judge chains.

#include "core/Records.h"

namespace orq {
class ProxyStore;
}

namespace orq::engine {

struct ValiditySwitches {
    bool badProxyFails = false;       // a: a bad proxy fails the chain
    bool httpOnlyNotLast = false;     // b: an HTTP-only proxy only among the last two links
    bool lastLinkServesType = false;  // c: the last link speaks the chain's protocol
    bool weakDefaultFails = false;    // d: a default chain must be anonymous
};

// True when the chain passes every switched-on condition. Link ids of 0, ids without a proxy
// and random-link placeholders are not examined.
bool chainIsValid(const Chain& chain, const ProxyStore& proxies, ValiditySwitches switches);

}  // namespace orq::engine
