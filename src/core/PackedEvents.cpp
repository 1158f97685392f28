#include "core/PackedEvents.h"

#include <algorithm>
#include <cstring>

namespace orq {

LogEvent EventView::toEvent() const {
    LogEvent e;
    e.type = type;
    e.time = time;
    e.description.assign(description);
    e.local = local;
    return e;
}

EventView PackedEvents::operator[](size_t index) const {
    const Entry& e = m_entries[index];
    return {e.type, e.time, std::string_view(e.text, e.length), e.local};
}

void PackedEvents::push_back(const LogEvent& event) {
    const size_t length = event.description.size();
    if (m_blocks.empty() || m_blocks.back().capacity - m_blocks.back().used < length) {
        // A text longer than a block gets one of its own size.
        Block block;
        block.capacity = std::max(kBlockBytes, length);
        block.bytes = std::make_unique_for_overwrite<char[]>(block.capacity);
        m_blocks.push_back(std::move(block));
    }
    const BlockRef block = std::prev(m_blocks.end());
    char* text = block->bytes.get() + block->used;
    if (length) std::memcpy(text, event.description.data(), length);
    block->used += length;
    ++block->live;
    m_entries.push_back(
        {text, block, event.time, event.local, static_cast<uint32_t>(length), event.type});
}

void PackedEvents::release(const Entry& entry) {
    const BlockRef block = entry.block;
    if (--block->live > 0) return;
    // The block being filled is kept and filled again from its start.
    if (block == std::prev(m_blocks.end())) {
        block->used = 0;
    } else {
        m_blocks.erase(block);
    }
}

void PackedEvents::pop_front(size_t count) {
    count = std::min(count, m_entries.size());
    for (size_t i = 0; i < count; ++i) release(m_entries[i]);
    m_entries.erase(m_entries.begin(), m_entries.begin() + static_cast<std::ptrdiff_t>(count));
    m_firstNumber += count;
}

void PackedEvents::erase(size_t index) {
    if (index >= m_entries.size()) return;
    if (index == 0) {
        pop_front();
        return;
    }
    ++m_reshuffles;
    release(m_entries[index]);
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(index));
}

void PackedEvents::eraseType(uint8_t type) {
    ++m_reshuffles;
    std::erase_if(m_entries, [&](const Entry& e) {
        if (e.type != type) return false;
        release(e);
        return true;
    });
}

void PackedEvents::clear() {
    ++m_reshuffles;
    m_entries.clear();
    m_blocks.clear();
}

}  // namespace orq
