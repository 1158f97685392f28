#pragma once
// What one chain check found out hop by hop: how long each handshake took and which hop
// failed, so the chain page can show which link slows or breaks a chain.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "checking/ChainHealth.h"

namespace orq::checking {

struct HopTime {
    std::string host;
    uint32_t port = 0;
    uint32_t ms = 0;  // connect (first hop) or hop handshake time
    bool failed = false;
};

struct ChainCheckReport {
    std::vector<HopTime> hops;
    // Why the check failed beyond a hop ("NO PROXIES IN CHAIN", "CHECKER SCRIPT FAILED").
    std::string failure;
    bool ok = false;
    bool aborted = false;               // cut short by ABORT; the chain keeps its earlier results
    std::optional<ChainHealth> health;  // the result to keep, when the check concluded
};

// "127.0.0.1:1080 12 ms > 127.0.0.1:1081 80 ms > 127.0.0.1:1082 failed", then the failure.
std::string hopSummary(const ChainCheckReport& report);

}  // namespace orq::checking
