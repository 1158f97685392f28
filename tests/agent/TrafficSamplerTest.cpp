// The traffic histories behind the charts: rates made from counters read about once a second
// on a clock of the test's own, and the texts of the rates.

#include <gtest/gtest.h>

#include "agent/TrafficSampler.h"

using namespace orq;
using namespace orq::agent;

namespace {

TrafficTotals totals(uint64_t received, uint64_t sent = 0, uint64_t requests = 0,
                     uint64_t open = 0) {
    return {received, sent, requests, open};
}

std::vector<double> receivedOf(const RingBuffer<TrafficRates>& points) {
    std::vector<double> out;
    for (size_t i = 0; i < points.size(); ++i) out.push_back(points.at(i).received);
    return out;
}

}  // namespace

TEST(RingBuffer, KeepsTheNewestAndDropsTheOldest) {
    RingBuffer<int> ring(3);
    for (int i = 1; i <= 5; ++i) ring.push(i);
    ASSERT_EQ(ring.size(), 3u);
    EXPECT_EQ(ring.at(0), 3);
    EXPECT_EQ(ring.newest(), 5);
}

TEST(TrafficCounters, OpenIsBegunLessEnded) {
    TrafficCounters c;
    c.requestBegan();
    c.requestBegan();
    c.requestEnded();
    c.addReceived(10);
    c.addSent(4);
    const TrafficTotals t = c.read();
    EXPECT_EQ(t.requests, 2u);
    EXPECT_EQ(t.open, 1u);
    EXPECT_EQ(t.received, 10u);
    EXPECT_EQ(t.sent, 4u);
}

// Readings at these times (ms) of a counter that grows by `grow` bytes each time give these
// 1-second points.
TEST(TrafficHistory, OnePointPerSecondWhateverTheTimersJitter) {
    struct Case {
        const char* name;
        std::vector<int64_t> times;
        std::vector<uint64_t> received;  // the counter at each time
        std::vector<double> points;
    };
    const Case cases[] = {
        {"steady", {0, 1000, 2000, 3000}, {0, 100, 300, 300}, {100, 200, 0}},
        {"early and late ticks", {0, 990, 2010, 3000}, {0, 99, 201, 300}, {100, 100, 100}},
        // Too early for a point: its bytes go into the next one.
        {"a tick too soon", {0, 1000, 1300, 2000}, {0, 100, 130, 200}, {100, 100}},
        // A stalled timer (a suspended computer): the seconds it missed, at the average.
        {"a stall", {0, 1000, 4000}, {0, 100, 400}, {100, 100, 100, 100}},
        // A counter made anew counts from 0, not as a huge jump.
        {"a counter made anew", {0, 1000, 2000}, {0, 500, 50}, {500, 50}},
        // A clock that went back starts afresh, with no point.
        {"a clock going back", {5000, 6000, 1000, 2000}, {0, 100, 100, 300}, {100, 200}},
    };
    for (const Case& c : cases) {
        TrafficHistory h;
        for (size_t i = 0; i < c.times.size(); ++i) h.add(c.times[i], totals(c.received[i]));
        EXPECT_EQ(receivedOf(h.seconds()), c.points) << c.name;
    }
}

TEST(TrafficHistory, RatesOfEveryFigureAndTheirPeaks) {
    TrafficHistory h;
    EXPECT_EQ(h.current().received, 0);
    h.add(0, totals(0, 0, 0, 0));
    h.add(1000, totals(2048, 512, 10, 4));
    h.add(2000, totals(3072, 512, 12, 1));
    const TrafficRates now = h.current();
    EXPECT_DOUBLE_EQ(now.received, 1024);
    EXPECT_DOUBLE_EQ(now.sent, 0);
    EXPECT_DOUBLE_EQ(now.requests, 2);
    EXPECT_EQ(now.open, 1u);
    const TrafficRates peak = peakOf(h.seconds());
    EXPECT_DOUBLE_EQ(peak.received, 2048);
    EXPECT_DOUBLE_EQ(peak.sent, 512);
    EXPECT_DOUBLE_EQ(peak.requests, 10);
    EXPECT_EQ(peak.open, 4u);
    EXPECT_EQ(h.totals().requests, 12u);
}

TEST(TrafficHistory, FiveMinutesOfSecondsAndAnHourOfMinutes) {
    TrafficHistory h;
    // 2 hours at 1 s: the counter grows by 60 a second in the first minute, 0 after, then an
    // open connection peaks at 7 for one second of the last minute.
    uint64_t received = 0;
    for (int64_t s = 0; s <= 7200; ++s) {
        if (s > 0 && s <= 60) received += 60;
        const uint64_t open = s == 7190 ? 7 : 0;
        h.add(s * 1000, totals(received, 0, 0, open));
        if (s == 60) {
            ASSERT_EQ(h.minutes().size(), 1u);
            EXPECT_DOUBLE_EQ(h.minutes().newest().received, 60);
        }
    }
    EXPECT_EQ(h.seconds().size(), TrafficHistory::kSeconds);
    EXPECT_EQ(h.minutes().size(), TrafficHistory::kMinutes);
    EXPECT_DOUBLE_EQ(h.minutes().newest().received, 0);
    // A minute's open connections are the most seen in it.
    EXPECT_EQ(h.minutes().newest().open, 7u);
    EXPECT_EQ(peakOf(h.seconds()).open, 7u);
}

TEST(TrafficSampler, KeepsOneHistoryPerSourceAndForgetsThoseGone) {
    TrafficSampler sampler;
    const std::vector<TrafficSource> both = {
        {TrafficSampler::kWholeAgent, "WHOLE AGENT", totals(0), true},
        {7, "CHAIN SEVEN", totals(0), true}};
    sampler.sample(0, both);
    std::vector<TrafficSource> later = both;
    later[0].totals = totals(300);
    later[1].totals = totals(100);
    sampler.sample(1000, later);
    ASSERT_NE(sampler.history(7), nullptr);
    EXPECT_DOUBLE_EQ(sampler.history(7)->current().received, 100);
    EXPECT_DOUBLE_EQ(sampler.history(TrafficSampler::kWholeAgent)->current().received, 300);
    EXPECT_EQ(sampler.sampleCount(), 2u);
    sampler.sample(2000, {later[0]});
    EXPECT_EQ(sampler.history(7), nullptr);
    EXPECT_EQ(sampler.sources().size(), 1u);
}

TEST(TrafficText, RatesAndCounts) {
    const std::pair<double, const char*> rates[] = {
        {0, "0 B/S"},
        {950, "950 B/S"},
        {1536, "1.5 KB/S"},
        {200 * 1024, "200 KB/S"},
        {3.3 * 1048576, "3.3 MB/S"},
        {-5, "0 B/S"},
    };
    for (const auto& [value, text] : rates) EXPECT_EQ(byteRateText(value), text) << value;
    EXPECT_EQ(countText(0), "0");
    EXPECT_EQ(countText(0.4), "0.4");
    EXPECT_EQ(countText(2), "2");
    EXPECT_EQ(countText(1250), "1 250");
}
