#include "engine/net/RelayLoops.h"

#include <algorithm>

namespace orq::engine {

RelayLoops& RelayLoops::instance() {
    static RelayLoops* loops = new RelayLoops(std::max(1u, std::thread::hardware_concurrency()));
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
