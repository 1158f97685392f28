#pragma once
// Downloads through a whole chain, for the speed test and the user's test site: the check's
// walk builds the tunnel to the last link, and libcurl speaks the chain's own protocol to that
// link on the same connection (an HTTP request, CONNECT for an HTTPS chain or an https URL,
// SOCKS4, SOCKS4A or SOCKS5 with the link's login), then TLS when the URL asks for it.

#include <cstdint>
#include <string>
#include <vector>

#include "checking/SiteVerdict.h"
#include "core/Records.h"
#include "fetch/WebFetch.h"

namespace orq {
class Settings;
}

namespace orq::checking {

class CheckCancel;
struct ChainTestOptions;

// The request goes to the last link the walk reaches; its proxy fields are filled in here.
// A walk that reaches no link gives ConnectionFailed without asking libcurl.
fetch::FetchResult fetchThroughChain(const Settings& settings, const std::vector<ProxyPtr>& links,
                                     uint8_t chainType, fetch::FetchRequest request,
                                     CheckCancel* cancel);

struct SpeedResult {
    bool measured = false;
    uint32_t kibPerSecond = 0;
    uint64_t bytes = 0;
    std::string failure;  // "HTTP 404", "CONNECTION FAILED", ... when nothing was measured
};

// The speed test's URL downloaded up to its byte cap and its time cap; the speed is the bytes
// over the time from the request to the last byte.
SpeedResult measureChainSpeed(const Settings& settings, const std::vector<ProxyPtr>& links,
                              uint8_t chainType, const ChainTestOptions& options,
                              CheckCancel* cancel);

// The test site fetched through the chain and judged (judgeSite).
SiteVerdict testSiteThroughChain(const Settings& settings, const std::vector<ProxyPtr>& links,
                                 uint8_t chainType, const ChainTestOptions& options,
                                 CheckCancel* cancel);

}  // namespace orq::checking
