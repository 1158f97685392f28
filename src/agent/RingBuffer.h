#pragma once
// A fixed number of the latest values: pushing onto a full buffer drops the oldest.

#include <cstddef>
#include <vector>

namespace orq::agent {

template <typename T>
class RingBuffer {
public:
    explicit RingBuffer(size_t capacity) : m_values(capacity) {}

    void push(const T& value) {
        if (m_values.empty()) return;
        m_values[(m_first + m_size) % m_values.size()] = value;
        if (m_size < m_values.size())
            ++m_size;
        else
            m_first = (m_first + 1) % m_values.size();
    }
    size_t size() const { return m_size; }
    size_t capacity() const { return m_values.size(); }
    bool empty() const { return m_size == 0; }
    // From the oldest (0) to the newest (size() - 1).
    const T& at(size_t i) const { return m_values[(m_first + i) % m_values.size()]; }
    const T& newest() const { return at(m_size - 1); }
    void clear() {
        m_first = 0;
        m_size = 0;
    }

private:
    std::vector<T> m_values;
    size_t m_first = 0;
    size_t m_size = 0;
};

}  // namespace orq::agent
