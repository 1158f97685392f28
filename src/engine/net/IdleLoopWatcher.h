#pragma once
// Holds the loops of idle connections without a thread each. A pooled loop that has waited a
// while with nothing to do (an established tunnel nobody talks through) hands its descriptors
// here and gives its thread back; one epoll thread watches them all and, on the first event
// (data, a hang-up, a posted message), hands the loop to a pooled thread again, which goes on
// exactly where it stopped. Loop code therefore never runs on this thread and may block.

#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace orq::engine {

// What the watcher knows of a parked loop (the thread loop implements it).
class ParkedLoop {
public:
    // An event arrived for the parked loop: it goes on on a pooled thread. Called on the
    // watcher's thread, once per park.
    virtual void resume() = 0;

protected:
    ~ParkedLoop() = default;
};

class IdleLoopWatcher {
public:
    static IdleLoopWatcher& instance();

    // Watches the loop's descriptors (fd, poll events); false when they cannot be watched,
    // and the loop goes on on its own thread. From the loop's own thread.
    bool park(ParkedLoop* loop, const std::vector<std::pair<int, short>>& fds);
    // Loops parked now (for tests and diagnostics).
    size_t parkedCount() const;

private:
    IdleLoopWatcher();
    void run();
    // Lock held: stops watching the loop's descriptors.
    void forgetLocked(ParkedLoop* loop);

    int m_epoll = -1;
    bool m_started = false;
    mutable std::mutex m_mutex;
    std::unordered_map<ParkedLoop*, std::vector<int>> m_parked;
};

}  // namespace orq::engine
