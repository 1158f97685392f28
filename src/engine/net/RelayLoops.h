#pragma once
// The event loops that carry established tunnels: one Asio io_context per core, each run by
// a thread of its own, with tunnels spread over them in turn. A tunnel costs no thread while
// it waits, only its two descriptors in the loop's epoll set.

#include <asio/io_context.hpp>
#include <atomic>
#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

namespace orq::engine {

class RelayLoops {
public:
    // The process's loops, started at the first use. Never destroyed: a tunnel may still be
    // relayed while the process exits.
    static RelayLoops& instance();

    // The loop for the next tunnel (round robin).
    asio::io_context& next();
    size_t size() const { return m_loops.size(); }

private:
    explicit RelayLoops(size_t count);

    struct Loop {
        asio::io_context context{1};  // one thread runs it: no locking inside
        asio::executor_work_guard<asio::io_context::executor_type> work =
            asio::make_work_guard(context);
        std::thread thread;
    };
    std::vector<std::unique_ptr<Loop>> m_loops;
    std::atomic<size_t> m_next{0};
};

}  // namespace orq::engine
