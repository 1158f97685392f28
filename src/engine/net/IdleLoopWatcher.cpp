#include "engine/net/IdleLoopWatcher.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <cerrno>

#include "engine/net/DetachedThread.h"

namespace orq::engine {

IdleLoopWatcher& IdleLoopWatcher::instance() {
    // Never destroyed: parked loops may still be watched while the process exits.
    static IdleLoopWatcher* watcher = new IdleLoopWatcher;
    return *watcher;
}

IdleLoopWatcher::IdleLoopWatcher() {
    m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
}

bool IdleLoopWatcher::park(ParkedLoop* loop, const std::vector<std::pair<int, short>>& fds) {
    if (m_epoll < 0) return false;
    std::lock_guard lock(m_mutex);
    if (!m_started) {
        m_started = startDetachedThread(
            64 * 1024,
            [](void* self) -> void* {
                static_cast<IdleLoopWatcher*>(self)->run();
                return nullptr;
            },
            this);
        if (!m_started) return false;
    }
    std::vector<int>& watched = m_parked[loop];
    for (const auto& [fd, events] : fds) {
        epoll_event ev{};
        // Level-triggered, as poll(): the bits of poll and epoll are the same.
        ev.events = static_cast<uint16_t>(events);
        ev.data.ptr = loop;
        if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &ev) != 0) {
            forgetLocked(loop);
            return false;
        }
        watched.push_back(fd);
    }
    return true;
}

size_t IdleLoopWatcher::parkedCount() const {
    std::lock_guard lock(m_mutex);
    return m_parked.size();
}

void IdleLoopWatcher::forgetLocked(ParkedLoop* loop) {
    auto it = m_parked.find(loop);
    if (it == m_parked.end()) return;
    for (int fd : it->second) ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
    m_parked.erase(it);
}

void IdleLoopWatcher::run() {
    epoll_event events[64];
    for (;;) {
        const int n = ::epoll_wait(m_epoll, events, 64, -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        std::vector<ParkedLoop*> woken;
        {
            std::lock_guard lock(m_mutex);
            for (int i = 0; i < n; ++i) {
                auto* loop = static_cast<ParkedLoop*>(events[i].data.ptr);
                // Several descriptors of one loop may fire together: it wakes once.
                if (!m_parked.contains(loop)) continue;
                forgetLocked(loop);
                woken.push_back(loop);
            }
        }
        for (ParkedLoop* loop : woken) loop->resume();
    }
}

}  // namespace orq::engine
