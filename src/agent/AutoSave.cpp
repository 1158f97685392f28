#include "agent/AutoSave.h"

#include <chrono>

namespace orq::agent {

namespace {

// A failure that goes on is reported once, not at every retry.
struct QuietSink : MessageSink {
    void showMessage(const std::string&, const std::string&) override {}
};

}  // namespace

int64_t AutoSave::steadyNowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

size_t AutoSave::watch(State state, Save save, int64_t checkEveryMs) {
    File f;
    f.state = std::move(state);
    f.save = std::move(save);
    f.checkEvery = checkEveryMs;
    m_files.push_back(std::move(f));
    return m_files.size() - 1;
}

void AutoSave::start() {
    for (auto& f : m_files) {
        f.seen = f.state();
        f.nextCheck = 0;
    }
}

size_t AutoSave::tick(int64_t nowMs) {
    size_t written = 0;
    for (auto& f : m_files) {
        if (nowMs >= f.nextCheck) {
            f.nextCheck = nowMs + f.checkEvery;
            const uint64_t state = f.state();
            if (state != f.seen) {
                f.seen = state;
                f.debounce.changed(nowMs);
            }
        }
        if (!f.debounce.due(nowMs)) continue;
        QuietSink quiet;
        if (f.save(f.failing ? static_cast<MessageSink&>(quiet) : m_messages)) {
            f.debounce.saved();
            f.failing = false;
            ++written;
        } else {
            f.debounce.failed(nowMs);
            f.failing = true;
        }
    }
    return written;
}

bool AutoSave::flush(size_t file) {
    File& f = m_files.at(file);
    const uint64_t state = f.state();
    if (state == f.seen && !f.debounce.pending()) return true;
    f.seen = state;
    if (!f.save(m_messages)) {
        f.debounce.changed(steadyNowMs());
        f.failing = true;
        return false;
    }
    f.debounce.saved();
    f.failing = false;
    return true;
}

}  // namespace orq::agent
