#include "agent/HeadlessNotifier.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace orq::agent {

namespace {
// What the agent does without a window; everything else is a repaint or a page's progress.
bool handledHeadless(const ui::Message& message) {
    return std::holds_alternative<ui::BlockAllRequests>(message) ||
           std::holds_alternative<ui::DeleteUnusedBadProxies>(message) ||
           std::holds_alternative<ui::CheckProxies>(message);
}
}  // namespace

HeadlessNotifier::HeadlessNotifier(bool listenerStates) : m_listenerStates(listenerStates) {
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

HeadlessNotifier::~HeadlessNotifier() {
    if (m_wakeFd >= 0) ::close(m_wakeFd);
}

void HeadlessNotifier::post(ui::Message message) {
    if (!handledHeadless(message) &&
        !(m_listenerStates && std::holds_alternative<ui::ListenerStateChanged>(message)))
        return;
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(message));
    }
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t r = ::write(m_wakeFd, &one, sizeof one);
}

bool HeadlessNotifier::send(ui::Message message) {
    post(std::move(message));
    return false;
}

std::deque<ui::Message> HeadlessNotifier::take() {
    uint64_t count;
    while (::read(m_wakeFd, &count, sizeof count) > 0) {
    }
    std::lock_guard lock(m_mutex);
    std::deque<ui::Message> out;
    out.swap(m_queue);
    return out;
}

}  // namespace orq::agent
