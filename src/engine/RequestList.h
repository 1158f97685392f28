#pragma once
// The requests a listener currently owns. The listener's thread and the request threads both
// change it, so every operation, iteration included, holds its lock.

#include <memory>
#include <mutex>
#include <vector>

namespace orq::engine {

class RequestThread;

class RequestList {
public:
    void add(const std::shared_ptr<RequestThread>& request);
    // Removes the first entry equal to the request; false when it was not there.
    bool remove(const RequestThread* request);
    bool contains(const RequestThread* request) const;
    size_t size() const;
    // Asks every request to abort and waits, without time limit, until each has finished.
    void endAll();

private:
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<RequestThread>> m_requests;
};

}  // namespace orq::engine
