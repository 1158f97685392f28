#pragma once
// Connecting to a host with several addresses (a name with IPv4 and IPv6 ones), in the
// simple form of RFC 8305's Happy Eyeballs: attempts start in the order given, the next one
// when the one before failed or has not answered within the attempt delay; the first to
// connect wins and the others are dropped.

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/net/SocketAddress.h"

namespace orq::engine {

struct ConnectOutcome {
    int fd = -1;    // connected, non-blocking, TCP_NODELAY set; -1 when none connected
    int error = 0;  // errno of the last failed attempt, ETIMEDOUT when time ran out
    bool timedOut = false;
};

constexpr int kConnectAttemptDelayMs = 250;

// Waits in slices of at most 100 ms so that the cancel flag is seen; a cancel ends with no
// connection and no time-out.
ConnectOutcome connectFirstAnswering(const std::vector<SocketAddress>& addresses,
                                     int64_t deadlineMs, const std::atomic<int>& cancel,
                                     int attemptDelayMs = kConnectAttemptDelayMs);

}  // namespace orq::engine
