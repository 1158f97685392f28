#pragma once
// What one listener (or the whole agent) relayed lately, as rates: the last 5 minutes in
// 1-second steps and the last hour in 1-minute steps, made from its counters read about once a
// second. The clock is the caller's (a steady clock in milliseconds), so tests give their own.

#include <cstdint>

#include "agent/RingBuffer.h"
#include "core/TrafficCounters.h"

namespace orq::agent {

struct TrafficRates {
    double received = 0;  // bytes per second
    double sent = 0;      // bytes per second
    double requests = 0;  // requests begun per second
    uint64_t open = 0;    // requests relaying (the most of the step)
};

// The highest of each figure over the points.
TrafficRates peakOf(const RingBuffer<TrafficRates>& points);

class TrafficHistory {
public:
    static constexpr size_t kSeconds = 300;
    static constexpr size_t kMinutes = 60;

    // The counters as read at nowMs. The first reading only sets the start.
    void add(int64_t nowMs, const TrafficTotals& totals);

    const RingBuffer<TrafficRates>& seconds() const { return m_seconds; }
    const RingBuffer<TrafficRates>& minutes() const { return m_minutes; }
    // The newest 1-second step; zeros before there is one.
    TrafficRates current() const { return m_seconds.empty() ? TrafficRates{} : m_seconds.newest(); }
    // The counters as last read.
    const TrafficTotals& totals() const { return m_last; }

private:
    // What the counters grew by over a span, and the most requests open in it.
    struct Span {
        int64_t startMs = 0;
        TrafficTotals start;
        uint64_t mostOpen = 0;
        TrafficRates ratesUntil(int64_t nowMs, const TrafficTotals& now) const;
        void restart(int64_t nowMs, const TrafficTotals& now);
    };

    bool m_started = false;
    TrafficTotals m_last;
    Span m_second;
    Span m_minute;
    RingBuffer<TrafficRates> m_seconds{kSeconds};
    RingBuffer<TrafficRates> m_minutes{kMinutes};
};

}  // namespace orq::agent
