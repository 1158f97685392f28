#include "checking/ThroughputProbe.h"

#include <algorithm>
#include <chrono>

namespace orq::checking {

uint32_t kibPerSecond(uint64_t bytes, uint32_t ms) {
    if (bytes == 0) return 0;
    const uint64_t rate = (bytes * 1000 + uint64_t(std::max<uint32_t>(ms, 1)) * 512) /
                          (uint64_t(std::max<uint32_t>(ms, 1)) * 1024);
    return uint32_t(std::clamp<uint64_t>(rate, 1, UINT32_MAX));
}

Throughput measureThroughput(fetch::FetchRequest request, const ThroughputLimits& limits,
                             const fetch::FetchCancel* cancel) {
    request.maxBytes = std::max<size_t>(limits.maxBytes, 1);
    request.totalTimeoutMs = std::max(limits.maxMs, 1);
    request.connectTimeoutMs = std::min(request.connectTimeoutMs, request.totalTimeoutMs);
    // The bytes on the wire are what is measured, not what they unpack to.
    request.headers.push_back("Accept-Encoding: identity");
    const auto start = std::chrono::steady_clock::now();
    const fetch::FetchResult result = fetch::fetchPage(request, cancel);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    Throughput t;
    if (result.failure == fetch::FetchFailure::Cancelled) {
        t.failure = fetch::failureText(result);
        return t;
    }
    if (result.body.empty()) {
        t.failure = result.ok() ? "EMPTY PAGE" : fetch::failureText(result);
        return t;
    }
    // The time of the body: from the connection standing to the last byte.
    const uint32_t total = result.totalMs > 0 ? result.totalMs : uint32_t(took.count());
    t.ms = std::max<uint32_t>(total > result.connectMs ? total - result.connectMs : total, 1);
    t.bytes = result.body.size();
    t.kibPerSecond = kibPerSecond(t.bytes, t.ms);
    t.measured = true;
    return t;
}

}  // namespace orq::checking
