#include "engine/net/Event.h"

namespace orq::engine {

void Event::set() {
    {
        std::lock_guard lock(m_mutex);
        m_set = true;
    }
    m_cv.notify_all();
}

void Event::reset() {
    std::lock_guard lock(m_mutex);
    m_set = false;
}

bool Event::isSet() const {
    std::lock_guard lock(m_mutex);
    return m_set;
}

void Event::wait() const {
    std::unique_lock lock(m_mutex);
    m_cv.wait(lock, [this] { return m_set; });
}

bool Event::waitFor(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_mutex);
    return m_cv.wait_for(lock, timeout, [this] { return m_set; });
}

void Event::waitAll(const std::vector<std::shared_ptr<Event>>& events) {
    for (const auto& e : events) {
        if (e) e->wait();
    }
}

}  // namespace orq::engine
