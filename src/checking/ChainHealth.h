#pragma once
// The last result of each chain's check, by the chain page's CHECK or by the background
// check of running chains: whether it passed, the walk's time, the speed through it and what
// the test site said. Kept in memory for the chain list's tooltip and the rotation's FASTEST
// choice; a chain that is deleted takes its result with it.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "checking/SiteVerdict.h"
#include "core/Records.h"

namespace orq::checking {

struct ChainHealth {
    int64_t checkedAt = 0;  // seconds since 1970
    bool passed = false;
    bool background = false;  // by the background check of running chains
    uint32_t latencyMs = 0;   // the walk through the chain
    bool speedMeasured = false;
    uint32_t speedKiBs = 0;    // KiB/s of the speed test's download
    std::string speedFailure;  // why the speed test measured nothing (when it ran)
    SiteVerdict site;
    std::string path;  // of a failed walk
};

// FASTEST's score of a result (higher is better): the speed when it was measured, ahead of
// every result that has only the walk's time; nothing for a failed check.
std::optional<int64_t> fastestScore(const ChainHealth& health);

// One line for the chain list's tooltip: "LAST CHECK 12:03:04: 35 MS, 512 KIB/S, TEST SITE
// OK" or "LAST BACKGROUND CHECK 12:03:04: FAILED".
std::string healthText(const ChainHealth& health);

// Thread-safe: checker threads record, the page and the rotation read.
class ChainHealthBook {
public:
    void record(const ChainPtr& chain, ChainHealth health);
    std::optional<ChainHealth> find(const Chain& chain) const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<std::weak_ptr<Chain>, ChainHealth>> m_results;
};

}  // namespace orq::checking
