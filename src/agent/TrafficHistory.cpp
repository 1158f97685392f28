#include "agent/TrafficHistory.h"

#include <algorithm>
#include <cmath>

namespace orq::agent {

namespace {
// How much a counter grew; a counter that went back (its listener was made anew) counts from 0.
uint64_t growth(uint64_t before, uint64_t now) {
    return now >= before ? now - before : now;
}
}  // namespace

TrafficRates peakOf(const RingBuffer<TrafficRates>& points) {
    TrafficRates peak;
    for (size_t i = 0; i < points.size(); ++i) {
        const TrafficRates& p = points.at(i);
        peak.received = std::max(peak.received, p.received);
        peak.sent = std::max(peak.sent, p.sent);
        peak.requests = std::max(peak.requests, p.requests);
        peak.open = std::max(peak.open, p.open);
    }
    return peak;
}

TrafficRates TrafficHistory::Span::ratesUntil(int64_t nowMs, const TrafficTotals& now) const {
    const double seconds = double(nowMs - startMs) / 1000.0;
    TrafficRates r;
    r.received = double(growth(start.received, now.received)) / seconds;
    r.sent = double(growth(start.sent, now.sent)) / seconds;
    r.requests = double(growth(start.requests, now.requests)) / seconds;
    r.open = std::max(mostOpen, now.open);
    return r;
}

void TrafficHistory::Span::restart(int64_t nowMs, const TrafficTotals& now) {
    // The reading that ends a step belongs to it, not to the next.
    startMs = nowMs;
    start = now;
    mostOpen = 0;
}

void TrafficHistory::add(int64_t nowMs, const TrafficTotals& totals) {
    if (!m_started || nowMs < m_second.startMs) {
        // The first reading, or a clock that went back: start afresh from here.
        m_started = true;
        m_last = totals;
        m_second.restart(nowMs, totals);
        m_minute.restart(nowMs, totals);
        return;
    }
    m_last = totals;
    m_second.mostOpen = std::max(m_second.mostOpen, totals.open);
    m_minute.mostOpen = std::max(m_minute.mostOpen, totals.open);
    // A step per second that passed: a timer a little early or late still gives one step per
    // tick, a stalled one (a suspended computer) the steps it missed, at the average rate.
    const int64_t secondSpan = nowMs - m_second.startMs;
    if (secondSpan >= 500) {
        const TrafficRates rates = m_second.ratesUntil(nowMs, totals);
        const int64_t steps =
            std::clamp<int64_t>(std::llround(double(secondSpan) / 1000.0), 1, kSeconds);
        for (int64_t i = 0; i < steps; ++i) m_seconds.push(rates);
        m_second.restart(nowMs, totals);
    }
    const int64_t minuteSpan = nowMs - m_minute.startMs;
    if (minuteSpan >= 60000) {
        const TrafficRates rates = m_minute.ratesUntil(nowMs, totals);
        const int64_t steps = std::clamp<int64_t>(minuteSpan / 60000, 1, kMinutes);
        for (int64_t i = 0; i < steps; ++i) m_minutes.push(rates);
        m_minute.restart(nowMs, totals);
    }
}

}  // namespace orq::agent
