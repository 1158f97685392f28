#pragma once
// A window stand-in for tests: every message a worker posts or sends, in order, safe on any
// thread. Sends are answered "not delivered", as by a window that is gone.

#include <cstddef>
#include <mutex>
#include <utility>
#include <variant>
#include <vector>

#include "core/UiNotifier.h"

namespace orq::test {

class RecordingNotifier : public UiNotifier {
public:
    void post(ui::Message message) override {
        {
            std::lock_guard lock(m_mutex);
            m_calls.push_back(message);
        }
        recorded(message);
    }
    bool send(ui::Message message) override {
        post(std::move(message));
        return false;
    }
    std::vector<ui::Message> calls() const {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    size_t countOf(const ui::Message& message) const {
        size_t n = 0;
        for (const auto& c : calls()) n += c == message;
        return n;
    }
    bool received(const ui::Message& message) const { return countOf(message) > 0; }
    // How many messages of one kind arrived.
    template <class Kind>
    size_t count() const {
        size_t n = 0;
        for (const auto& c : calls()) n += std::holds_alternative<Kind>(c);
        return n;
    }
    void clear() {
        std::lock_guard lock(m_mutex);
        m_calls.clear();
    }

protected:
    // After each message, on the thread that posted it, outside the lock.
    virtual void recorded(const ui::Message&) {}

private:
    mutable std::mutex m_mutex;
    std::vector<ui::Message> m_calls;
};

}  // namespace orq::test
