#include "engine/RequestList.h"

#include <algorithm>

#include "core/UiNotifier.h"
#include "engine/RequestThread.h"

namespace orq::engine {

void RequestList::add(const std::shared_ptr<RequestThread>& request) {
    std::lock_guard lock(m_mutex);
    m_requests.push_back(request);
}

bool RequestList::remove(const RequestThread* request) {
    std::shared_ptr<RequestThread> removed;  // released after the lock
    std::lock_guard lock(m_mutex);
    auto it = std::find_if(m_requests.begin(), m_requests.end(),
                           [request](const auto& r) { return r.get() == request; });
    if (it == m_requests.end()) return false;
    removed = std::move(*it);
    m_requests.erase(it);
    return true;
}

bool RequestList::contains(const RequestThread* request) const {
    std::lock_guard lock(m_mutex);
    return std::any_of(m_requests.begin(), m_requests.end(),
                       [request](const auto& r) { return r.get() == request; });
}

size_t RequestList::size() const {
    std::lock_guard lock(m_mutex);
    return m_requests.size();
}

void RequestList::endAll() {
    std::vector<std::shared_ptr<Event>> finished;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& r : m_requests) {
            finished.push_back(r->finished());
            r->abort();
        }
    }
    Event::waitAll(finished);
}

}  // namespace orq::engine
