#pragma once
// Work the control server's threads hand to the program's main thread, where the pages and
// the agent change the stores: the server thread posts a task and waits for it to have run,
// so a change through the control API follows the same thread rules as a page's change.
// The headless agent polls wakeFd() in its main loop; the desktop program is woken through
// the callback and runs the tasks on its GUI thread.

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace orq::control {

class MainThreadQueue {
public:
    // wake: called (on the posting thread) after each post; may be empty.
    explicit MainThreadQueue(std::function<void()> wake = {});
    ~MainThreadQueue();
    MainThreadQueue(const MainThreadQueue&) = delete;
    MainThreadQueue& operator=(const MainThreadQueue&) = delete;

    // Readable while tasks wait.
    int wakeFd() const { return m_wakeFd; }
    // From any thread but the main one: runs task on the main thread and returns once it has
    // run. False when the queue is closed or the main thread did not take the task within
    // `limit` (it then never runs).
    bool run(std::function<void()> task, std::chrono::milliseconds limit);
    // On the main thread: runs every waiting task, oldest first.
    void runPending();
    // On the main thread, before the agent shuts down: waiting tasks are dropped (their
    // callers return false) and later ones are refused.
    void close();

private:
    struct Pending;
    std::function<void()> m_wake;
    int m_wakeFd = -1;
    std::mutex m_mutex;
    std::deque<std::shared_ptr<Pending>> m_queue;
    bool m_closed = false;
};

}  // namespace orq::control
