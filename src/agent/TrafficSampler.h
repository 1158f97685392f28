#pragma once
// The traffic histories of the whole agent, of the listen port's requests that go without a
// chain, and of every chain, sampled once a second by the program's timer.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "agent/TrafficHistory.h"

namespace orq::agent {

// One listener's counters as read now. Keys: the whole agent and direct requests have their
// own; a chain is its id.
struct TrafficSource {
    int key = 0;
    std::string name;
    TrafficTotals totals;
    bool running = false;
};

class TrafficSampler {
public:
    static constexpr int kWholeAgent = -1;
    static constexpr int kDirect = -2;

    // The sources as read at nowMs (a steady clock). A source no longer given (a chain
    // deleted) is forgotten.
    void sample(int64_t nowMs, const std::vector<TrafficSource>& sources);

    // Null for a key not sampled.
    const TrafficHistory* history(int key) const;
    // The sources of the last sample, in their order.
    const std::vector<TrafficSource>& sources() const { return m_sources; }
    // Grows with every sample: a view redraws when it changed.
    uint64_t sampleCount() const { return m_samples; }

private:
    std::map<int, TrafficHistory> m_histories;
    std::vector<TrafficSource> m_sources;
    uint64_t m_samples = 0;
};

// A rate of bytes as the user reads it: "0 B/S", "950 B/S", "12.5 KB/S", "3.1 MB/S" (1024 steps).
std::string byteRateText(double bytesPerSecond);
// A count per second or a count: "0", "0.4", "12", "1 250".
std::string countText(double value);

}  // namespace orq::agent
