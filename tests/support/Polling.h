#pragma once
// Waiting in tests for what another thread or process does: a condition polled until it holds
// or a generous bound passes, so a loaded machine slows a test down but does not fail it.

#include <chrono>
#include <functional>
#include <thread>

namespace orq::test {

// Polls the condition until it holds or the deadline passes; true when it held.
inline bool pollUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace orq::test
