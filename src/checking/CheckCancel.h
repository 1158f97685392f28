#pragma once
// Lets the page cut a running chain check short: the flag is seen before the next chain and,
// through the socket in use, inside every wait of the current one.

#include <atomic>
#include <mutex>

#include "engine/net/TunnelSocket.h"
#include "fetch/WebFetch.h"

namespace orq::checking {

class CheckCancel {
public:
    void cancel() {
        std::lock_guard lock(m_mutex);
        m_cancelled = true;
        if (m_socket) m_socket->cancel.store(1);
        if (m_fetch) m_fetch->cancel();
    }
    bool cancelled() const { return m_cancelled.load(); }

    // The socket the check is using now; cancelled at once when the flag is already set.
    void attach(engine::TunnelSocket* socket) {
        std::lock_guard lock(m_mutex);
        m_socket = socket;
        if (m_socket && m_cancelled) m_socket->cancel.store(1);
    }
    void detach() { attach(nullptr); }
    // The download the check is making now (a speed test, the test site), the same way.
    void attachFetch(fetch::FetchCancel* fetch) {
        std::lock_guard lock(m_mutex);
        m_fetch = fetch;
        if (m_fetch && m_cancelled) m_fetch->cancel();
    }

private:
    std::mutex m_mutex;
    std::atomic<bool> m_cancelled{false};
    engine::TunnelSocket* m_socket = nullptr;
    fetch::FetchCancel* m_fetch = nullptr;
};

// Attaches a socket for its scope.
class CancelScope {
public:
    CancelScope(CheckCancel* cancel, engine::TunnelSocket& socket) : m_cancel(cancel) {
        if (m_cancel) m_cancel->attach(&socket);
    }
    ~CancelScope() {
        if (m_cancel) m_cancel->detach();
    }
    CancelScope(const CancelScope&) = delete;
    CancelScope& operator=(const CancelScope&) = delete;

private:
    CheckCancel* m_cancel;
};

}  // namespace orq::checking
