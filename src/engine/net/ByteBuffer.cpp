#include "engine/net/ByteBuffer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <new>

namespace orq::engine {

namespace {

inline uint8_t foldAscii(uint8_t c) {
    return (c >= 'A' && c <= 'Z') ? uint8_t(c + 32) : c;
}

}  // namespace

size_t findBytes(std::string_view haystack, std::string_view needle, bool ignoreCase) {
    const size_t n = needle.size();
    const size_t h = haystack.size();
    if (n == 0) return 0;
    if (n > h) return std::string_view::npos;
    auto key = [ignoreCase](char c) {
        const auto u = static_cast<uint8_t>(c);
        return ignoreCase ? foldAscii(u) : u;
    };
    std::array<size_t, 256> skip;
    skip.fill(n);
    for (size_t i = 0; i + 1 < n; ++i) skip[key(needle[i])] = n - 1 - i;
    size_t pos = 0;
    while (pos + n <= h) {
        size_t j = n;
        while (j > 0 && key(haystack[pos + j - 1]) == key(needle[j - 1])) --j;
        if (j == 0) return pos;
        pos += skip[key(haystack[pos + n - 1])];
    }
    return std::string_view::npos;
}

ByteBuffer::ByteBuffer(int size) {
    if (size <= 0) size = kDefaultSize;
    m_capacity = size - 1;
}

void ByteBuffer::allocate(int capacity) {
    if (capacity >= std::numeric_limits<int>::max()) throw std::bad_alloc();
    m_capacity = std::max(m_capacity, capacity);
    m_data.reset(new char[static_cast<size_t>(m_capacity) + 1]);
    m_data[0] = 0;
}

void ByteBuffer::release() {
    if (m_length == 0) m_data.reset();
}

void ByteBuffer::grow(int added) {
    if (!m_data) {
        // Nothing to keep: take the size asked for, without the growth step.
        if (added < 0) throw std::bad_alloc();
        allocate(static_cast<int>(std::min<long long>(static_cast<long long>(m_capacity) + added,
                                                      std::numeric_limits<int>::max())));
        return;
    }
    const long long want = static_cast<long long>(m_capacity) + added + kGrowStep;
    if (added < 0 || want >= std::numeric_limits<int>::max()) throw std::bad_alloc();
    std::unique_ptr<char[]> bigger(new char[static_cast<size_t>(want)]);
    std::memcpy(bigger.get(), m_data.get(), static_cast<size_t>(m_length) + 1);
    m_data = std::move(bigger);
    m_capacity = static_cast<int>(want) - 1;
}

void ByteBuffer::clear() {
    m_length = 0;
    if (m_data) m_data[0] = 0;
}

void ByteBuffer::reserve(int n) {
    if (n > m_capacity) {
        grow(n - m_capacity);
    } else if (!m_data && n > 0) {
        allocate(0);
    }
}

void ByteBuffer::setLength(int n) {
    m_length = std::clamp(n, 0, m_capacity);
    if (!m_data && m_length == 0) return;
    data()[m_length] = 0;
}

void ByteBuffer::append(const void* bytes, int n) {
    if (n <= 0) return;
    if (m_length + static_cast<long long>(n) > m_capacity) grow(m_length + n - m_capacity);
    if (!m_data) allocate(0);
    std::memcpy(m_data.get() + m_length, bytes, static_cast<size_t>(n));
    m_length += n;
    m_data[m_length] = 0;
}

void ByteBuffer::appendText(std::string_view text) {
    append(text.data(), static_cast<int>(text.size()));
}

void ByteBuffer::insertText(int offset, std::string_view text) {
    if (offset < 0 || offset > m_length || text.empty()) return;
    const int n = static_cast<int>(text.size());
    if (m_length + static_cast<long long>(n) > m_capacity) grow(m_length + n - m_capacity);
    if (!m_data) allocate(0);
    std::memmove(m_data.get() + offset + n, m_data.get() + offset,
                 static_cast<size_t>(m_length - offset));
    std::memcpy(m_data.get() + offset, text.data(), static_cast<size_t>(n));
    m_length += n;
    m_data[m_length] = 0;
}

void ByteBuffer::remove(int offset, int n) {
    if (offset < 0 || n < 0 || static_cast<long long>(offset) + n > m_length || !m_data) return;
    std::memmove(m_data.get() + offset, m_data.get() + offset + n,
                 static_cast<size_t>(m_length - offset - n));
    m_length -= n;
    m_data[m_length] = 0;
}

void ByteBuffer::fill(int offset, int n, uint8_t byte) {
    if (offset < 0 || n < 0 || static_cast<long long>(offset) + n > m_length || !m_data) return;
    std::memset(m_data.get() + offset, byte, static_cast<size_t>(n));
}

uint8_t ByteBuffer::byteAt(int i) const {
    if (i < 0 || i > m_length) return 0;
    return static_cast<uint8_t>(data()[i]);
}

const char* ByteBuffer::pointerAt(int offset) const {
    if (offset < 0 || offset > m_length) return nullptr;
    return data() + offset;
}

bool ByteBuffer::startsWith(std::string_view text, int offset, int n) const {
    if (offset < 0 || n < 0 || static_cast<long long>(offset) + n > m_length) return false;
    if (static_cast<size_t>(n) > text.size()) return false;
    return std::memcmp(data() + offset, text.data(), static_cast<size_t>(n)) == 0;
}

int ByteBuffer::search(std::string_view text, int from, bool ignoreCase) const {
    if (from < 0 || from > m_length) return -1;
    std::string_view rest(data() + from, static_cast<size_t>(m_length - from));
    rest = rest.substr(0, rest.find('\0'));
    // The needle is a text too: it ends at its first zero.
    text = text.substr(0, text.find('\0'));
    const size_t at = findBytes(rest, text, ignoreCase);
    return at == std::string_view::npos ? -1 : from + static_cast<int>(at);
}

int ByteBuffer::find(std::string_view text, int from) const {
    return search(text, from, false);
}

int ByteBuffer::findIgnoreCase(std::string_view text, int from) const {
    return search(text, from, true);
}

}  // namespace orq::engine
