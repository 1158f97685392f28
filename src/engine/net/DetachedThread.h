#pragma once
// Threads that nobody joins: pooled request threads, accepting threads, the idle loop watcher.

#include <cstddef>

namespace orq::engine {

// Starts `main(arg)` on a new detached thread with a stack of `stackBytes`; false when no
// thread could be made (then `main` never runs and `arg` is still the caller's).
bool startDetachedThread(size_t stackBytes, void* (*main)(void*), void* arg);

}  // namespace orq::engine
