#include "control/MainThreadQueue.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>

namespace orq::control {

struct MainThreadQueue::Pending {
    enum class State { Queued, Running, Done, Dropped };
    std::function<void()> task;
    State state = State::Queued;
    std::condition_variable changed;
};

MainThreadQueue::MainThreadQueue(std::function<void()> wake) : m_wake(std::move(wake)) {
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

MainThreadQueue::~MainThreadQueue() {
    close();
    if (m_wakeFd >= 0) ::close(m_wakeFd);
}

bool MainThreadQueue::run(std::function<void()> task, std::chrono::milliseconds limit) {
    auto pending = std::make_shared<Pending>();
    pending->task = std::move(task);
    {
        std::lock_guard lock(m_mutex);
        if (m_closed) return false;
        m_queue.push_back(pending);
    }
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t w = ::write(m_wakeFd, &one, sizeof one);
    if (m_wake) m_wake();
    std::unique_lock lock(m_mutex);
    using State = Pending::State;
    pending->changed.wait_for(lock, limit, [&] { return pending->state >= State::Done; });
    if (pending->state == State::Queued) {
        // Never run: the task holds references to this caller's stack.
        pending->state = State::Dropped;
        return false;
    }
    // Once running it finishes soon; the caller's stack must outlive it.
    pending->changed.wait(lock, [&] { return pending->state >= State::Done; });
    return pending->state == State::Done;
}

void MainThreadQueue::runPending() {
    uint64_t count;
    while (::read(m_wakeFd, &count, sizeof count) > 0) {
    }
    using State = Pending::State;
    for (;;) {
        std::shared_ptr<Pending> next;
        {
            std::lock_guard lock(m_mutex);
            while (!m_queue.empty() && !next) {
                next = std::move(m_queue.front());
                m_queue.pop_front();
                if (next->state != State::Queued) next.reset();
            }
            if (!next) return;
            next->state = State::Running;
        }
        next->task();
        std::lock_guard lock(m_mutex);
        next->state = State::Done;
        next->changed.notify_all();
    }
}

void MainThreadQueue::close() {
    std::lock_guard lock(m_mutex);
    m_closed = true;
    for (auto& pending : m_queue) {
        if (pending->state != Pending::State::Queued) continue;
        pending->state = Pending::State::Dropped;
        pending->changed.notify_all();
    }
    m_queue.clear();
}

}  // namespace orq::control
