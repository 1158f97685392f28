#pragma once
// A manual-reset event: once set it stays set until reset; waiters wake when it is set.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace orq::engine {

class Event {
public:
    void set();
    void reset();
    bool isSet() const;
    void wait() const;
    // False when the event was still not set after the time-out.
    bool waitFor(std::chrono::milliseconds timeout) const;

    // Waits until every event is set; any number of events (no handle limit).
    static void waitAll(const std::vector<std::shared_ptr<Event>>& events);

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;
    bool m_set = false;
};

}  // namespace orq::engine
