#pragma once
// Saves each data file soon after it changes, so a crash, a kill or a power cut loses seconds
// of work instead of everything since start. Each file is watched through a cheap state value
// (a hash of what its save would write, or a change counter) read once a second; a file whose
// state moved is written when its SaveDebounce says so. Both programs call tick() from their
// 1-second refresh on the thread that owns the stores' saving; the exit save stays as it is.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/MessageSink.h"
#include "core/SaveDebounce.h"

namespace orq::agent {

class AutoSave {
public:
    // state(): changes whenever the file's contents would; save(sink): writes it, reporting a
    // failure through sink.
    using State = std::function<uint64_t()>;
    using Save = std::function<bool(MessageSink&)>;

    explicit AutoSave(MessageSink& messages) : m_messages(messages) {}

    // checkEveryMs: how often state() is read (a hash over a large proxy list costs
    // milliseconds; 0 = at every tick). Returns the file's number for flush().
    size_t watch(State state, Save save, int64_t checkEveryMs = 0);
    // Takes the present state of every file as written (after loading).
    void start();
    // Writes the files that are due at `nowMs` (steady clock); returns how many were written.
    size_t tick(int64_t nowMs);
    // Writes the file at once when it changed since it was last written (or the last write
    // failed); false only when that write failed.
    bool flush(size_t file);
    // Milliseconds of the steady clock, for tick().
    static int64_t steadyNowMs();

private:
    struct File {
        State state;
        Save save;
        SaveDebounce debounce;
        int64_t checkEvery = 0;
        int64_t nextCheck = 0;
        uint64_t seen = 0;
        bool failing = false;  // the last write failed and was reported
    };

    MessageSink& m_messages;
    std::vector<File> m_files;
};

}  // namespace orq::agent
