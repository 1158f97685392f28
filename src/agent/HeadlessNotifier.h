#pragma once
// The main-window notifications as the headless agent receives them: the requests the agent
// handles itself (block all requests, delete unused bad proxies, the proxy check requests)
// are queued for its main thread; the repaint notifications have no window to repaint and are
// dropped.

#include <deque>
#include <mutex>

#include "core/UiNotifier.h"

namespace orq::agent {

class HeadlessNotifier : public UiNotifier {
public:
    // listenerStates: ListenerStateChanged is queued too (the agent reports what its listen
    // port does as it happens).
    explicit HeadlessNotifier(bool listenerStates = false);
    ~HeadlessNotifier() override;
    HeadlessNotifier(const HeadlessNotifier&) = delete;
    HeadlessNotifier& operator=(const HeadlessNotifier&) = delete;

    void post(ui::Message message) override;
    // Queued as well: the agent's main thread handles it at once. Answers false.
    bool send(ui::Message message) override;

    // Readable while messages wait; poll it in the main loop.
    int wakeFd() const { return m_wakeFd; }
    // Takes the queued messages, oldest first.
    std::deque<ui::Message> take();

private:
    int m_wakeFd = -1;
    bool m_listenerStates;
    std::mutex m_mutex;
    std::deque<ui::Message> m_queue;
};

}  // namespace orq::agent
