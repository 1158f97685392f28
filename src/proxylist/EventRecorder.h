#pragma once
// Where the import and the proxy finder record their UPDATE events (the event log's
// formatter in the program; a list in tests).

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace orq {

class EventRecorder {
public:
    virtual ~EventRecorder() = default;
    // May be called from any thread.
    virtual void record(uint8_t type, const std::string& text) = 0;
};

// Keeps the events in memory.
class EventList : public EventRecorder {
public:
    void record(uint8_t type, const std::string& text) override {
        std::lock_guard lock(m_mutex);
        m_events.emplace_back(type, text);
    }
    std::vector<std::pair<uint8_t, std::string>> events() const {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<uint8_t, std::string>> m_events;
};

}  // namespace orq
