#include "engine/net/RelayLoops.h"

#include <sched.h>

#include <algorithm>

namespace orq::engine {

namespace {
// The cores this process may run on (taskset, a service's CPU affinity), not every core of
// the machine: a loop more than cores only adds switches.
size_t usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<size_t>(n);
    }
    return std::max(1u, std::thread::hardware_concurrency());
}
}  // namespace

RelayLoops& RelayLoops::instance() {
    static RelayLoops* loops = new RelayLoops(usableCores());
    return *loops;
}

RelayLoops::RelayLoops(size_t count) {
    m_loops.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        auto loop = std::make_unique<Loop>();
        asio::io_context& context = loop->context;
        loop->thread = std::thread([&context] { context.run(); });
        // The loops live as long as the process.
        loop->thread.detach();
        m_loops.push_back(std::move(loop));
    }
}

asio::io_context& RelayLoops::next() {
    return m_loops[m_next.fetch_add(1, std::memory_order_relaxed) % m_loops.size()]->context;
}

}  // namespace orq::engine
