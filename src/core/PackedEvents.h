#pragma once
// The events of the log in memory, packed: the descriptions lie side by side in large blocks
// instead of one allocation each. A full log (15000 events by default, one per request) then
// takes about a third less, and dropping the oldest frees whole blocks rather than leaving
// holes scattered over the heap that no trim gives back.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <string_view>

#include "core/Records.h"

namespace orq {

// One event as the list holds it; the description stays valid until the event is removed.
struct EventView {
    uint8_t type = 0;
    int32_t time = 0;
    std::string_view description;
    int32_t local = 1;

    LogEvent toEvent() const;
};

class PackedEvents {
public:
    PackedEvents() = default;
    PackedEvents(const PackedEvents&) = delete;
    PackedEvents& operator=(const PackedEvents&) = delete;

    size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    EventView operator[](size_t index) const;

    void push_back(const LogEvent& event);
    void pop_front(size_t count = 1);
    void erase(size_t index);
    // Removes every event of that type.
    void eraseType(uint8_t type);
    void clear();

    // Every event gets the next number of a count that never goes back: the event at index 0
    // has number firstNumber(). A view that shows the log keeps what it showed and adds only
    // the events numbered from its last look on, while reshuffles() stays the same (it grows
    // when events go from anywhere but the front, which renumbers the rest).
    uint64_t firstNumber() const { return m_firstNumber; }
    uint64_t reshuffles() const { return m_reshuffles; }

    class const_iterator {
    public:
        const_iterator(const PackedEvents* list, size_t index) : m_list(list), m_index(index) {}
        EventView operator*() const { return (*m_list)[m_index]; }
        const_iterator& operator++() {
            ++m_index;
            return *this;
        }
        bool operator!=(const const_iterator& other) const { return m_index != other.m_index; }

    private:
        const PackedEvents* m_list;
        size_t m_index;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, m_entries.size()}; }

private:
    struct Block {
        std::unique_ptr<char[]> bytes;
        size_t capacity = 0;
        size_t used = 0;
        size_t live = 0;  // events whose text lies here
    };
    using BlockRef = std::list<Block>::iterator;
    struct Entry {
        const char* text;
        BlockRef block;
        int32_t time;
        int32_t local;
        uint32_t length;
        uint8_t type;
    };
    static constexpr size_t kBlockBytes = 64 * 1024;

    void release(const Entry& entry);

    std::deque<Entry> m_entries;
    std::list<Block> m_blocks;
    uint64_t m_firstNumber = 0;
    uint64_t m_reshuffles = 0;
};

}  // namespace orq
