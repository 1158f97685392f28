#pragma once
// The accept loop and the connections of the checker script server: one thread per
// connection, a request head read within a bound on its whole time, and slots kept for real
// requests, so clients that send their head a byte at a time cannot lock the checks out.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace orq::checking {

struct CheckerServerLimits {
    // Connections served at once. When all are taken, a new one takes the slot of the
    // connection that has waited longest for its head; connections being answered keep theirs.
    int maxConnections = 256;
    // Time for a whole request head, from the accept on, however the bytes trickle in.
    std::chrono::milliseconds headTime{10000};
    size_t maxHead = 64 * 1024;
    // Waits after an accept that failed for want of descriptors or memory: the first, doubled
    // up to the last while the failures go on.
    std::chrono::milliseconds firstBackoff{10};
    std::chrono::milliseconds longestBackoff{1000};
};

// The whole reply to a request head (it ends with its blank line) from this peer (IPv4,
// host order).
using CheckerAnswer = std::function<std::string(const std::string& head, uint32_t peer)>;

// The connections under way, and which of them still wait for their head.
class ConnectionSlots {
public:
    explicit ConnectionSlots(int maxConnections) : m_max(maxConnections) {}

    // A slot for this accepted socket: 0 when every slot is taken by a connection being
    // answered (the caller closes the socket). When all slots are taken but some connection
    // still waits for its head, the one that waited longest is shut down to make room.
    uint64_t admit(int fd);
    // The head is in: the connection is answered and no longer given up for a new one.
    void headDone(uint64_t slot);
    // Before the socket is closed: it can no longer be shut down from outside.
    void leave(uint64_t slot);
    // Shuts down the connection that has waited longest for its head; false when none waits.
    bool shutDownOldestWaiting();
    int count() const;

private:
    bool shutDownOldestWaitingLocked();

    mutable std::mutex m_mutex;
    const int m_max;
    int m_count = 0;
    uint64_t m_next = 1;
    std::map<uint64_t, int> m_waiting;  // slot (in the order of accept) -> socket
};

// Reads a request head from the socket until its blank line, within `headTime` in all and
// `maxHead` bytes; false when it did not come whole.
bool readRequestHead(int fd, const CheckerServerLimits& limits, std::string& head);

// Accepts on the listening socket for ever, answering each request head with `answer` and
// anything else with 400. An accept that fails for want of descriptors first frees the slot
// of the connection that waited longest for its head, and waits before the next try (never
// a busy loop).
[[noreturn]] void runCheckerServer(int listenFd, const CheckerServerLimits& limits,
                                   const CheckerAnswer& answer);

}  // namespace orq::checking
