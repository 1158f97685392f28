#pragma once
// What the engine relays, counted as it goes: plain atomics that the request threads add to
// without a lock and that the window reads once a second (statistics only, so relaxed). One set
// for the whole agent and one per listener (the listen port, each chain).

#include <atomic>
#include <cstdint>

namespace orq {

// The counters as read at one moment. Every figure only grows while the agent runs.
struct TrafficTotals {
    uint64_t received = 0;  // bytes from upstream to the clients
    uint64_t sent = 0;      // bytes from the clients upstream
    uint64_t requests = 0;  // requests whose relay began
    uint64_t open = 0;      // of those, still relaying
};

struct TrafficCounters {
    std::atomic<uint64_t> received{0};
    std::atomic<uint64_t> sent{0};
    std::atomic<uint64_t> requests{0};
    std::atomic<uint64_t> ended{0};  // requests whose relay is over

    void addReceived(uint64_t n) { received.fetch_add(n, std::memory_order_relaxed); }
    void addSent(uint64_t n) { sent.fetch_add(n, std::memory_order_relaxed); }
    void requestBegan() { requests.fetch_add(1, std::memory_order_relaxed); }
    // Release: whoever sees the end sees the begin, which the same thread counted before.
    void requestEnded() { ended.fetch_add(1, std::memory_order_release); }

    TrafficTotals read() const {
        TrafficTotals t;
        // Ended first: a request counts as begun before it ends, so open never goes below 0.
        const uint64_t over = ended.load(std::memory_order_acquire);
        t.requests = requests.load(std::memory_order_acquire);
        t.open = t.requests >= over ? t.requests - over : 0;
        t.received = received.load(std::memory_order_relaxed);
        t.sent = sent.load(std::memory_order_relaxed);
        return t;
    }
};

}  // namespace orq
