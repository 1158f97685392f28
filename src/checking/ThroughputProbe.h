#pragma once
// How fast a download through a proxy (or a chain) really is: fetches a URL up to a byte cap
// and a time cap and gives the rate in KiB/s. What stops the download first (the cap, the
// time, the end of the page) does not matter: the rate is the bytes that came over the time
// they took. The request says where to go (the URL, the proxy, a connection made already).

#include <cstddef>
#include <cstdint>
#include <string>

#include "fetch/WebFetch.h"

namespace orq::checking {

struct ThroughputLimits {
    size_t maxBytes = 1u << 20;  // 1 MiB
    int maxMs = 10000;
};

struct Throughput {
    bool measured = false;  // some of the body came
    uint64_t bytes = 0;
    uint32_t ms = 0;
    uint32_t kibPerSecond = 0;  // at least 1 when measured
    std::string failure;        // why nothing was measured
};

// bytes over ms in KiB/s, rounded, at least 1 for any bytes.
uint32_t kibPerSecond(uint64_t bytes, uint32_t ms);

// Runs the download on the calling thread; `cancel` cuts it short (nothing is measured then).
Throughput measureThroughput(fetch::FetchRequest request, const ThroughputLimits& limits,
                             const fetch::FetchCancel* cancel = nullptr);

}  // namespace orq::checking
