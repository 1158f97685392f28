#include "agent/HeadlessNotifier.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include "core/Messages.h"

namespace orq::agent {

HeadlessNotifier::HeadlessNotifier() {
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

HeadlessNotifier::~HeadlessNotifier() {
    if (m_wakeFd >= 0) ::close(m_wakeFd);
}

void HeadlessNotifier::post(uint32_t command, intptr_t param) {
    switch (command) {
        case kCmdBlockAllRequests:
        case kMsgDeleteUnusedBadProxies:
        case kMsgRelayCheckUnknownProxies:
        case kMsgRelayCheckAllProxies:
            break;
        default:
            return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_queue.emplace_back(command, param);
    }
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t r = ::write(m_wakeFd, &one, sizeof one);
}

intptr_t HeadlessNotifier::send(uint32_t command, intptr_t param) {
    post(command, param);
    return 0;
}

std::deque<std::pair<uint32_t, intptr_t>> HeadlessNotifier::take() {
    uint64_t count;
    while (::read(m_wakeFd, &count, sizeof count) > 0) {
    }
    std::lock_guard lock(m_mutex);
    std::deque<std::pair<uint32_t, intptr_t>> out;
    out.swap(m_queue);
    return out;
}

}  // namespace orq::agent
