#pragma once
// The growable byte buffer of all network data. A zero byte is always kept after the data, so
// the contents can also be searched as text. Storage is taken on first use: a request holds
// several buffers of which most connections never touch some, and thousands of idle tunnels
// would otherwise each keep their first pages resident.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace orq::engine {

class ByteBuffer {
public:
    static constexpr int kDefaultSize = 8192;
    static constexpr int kGrowStep = 8192;

    // size 0 means the default size.
    explicit ByteBuffer(int size = 0);
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;

    int capacity() const { return m_capacity; }
    int length() const { return m_length; }
    char* data() {
        if (!m_data) allocate(0);
        return m_data.get();
    }
    const char* data() const { return m_data ? m_data.get() : kEmpty; }
    std::string_view view() const { return {data(), static_cast<size_t>(m_length)}; }
    // True once storage has been taken.
    bool allocated() const { return m_data != nullptr; }
    // Gives the storage back when the buffer is empty (it is taken again on next use).
    void release();

    void clear();
    // Makes room for at least n bytes in total.
    void reserve(int n);
    // After writing into data() directly: 0 <= n <= capacity.
    void setLength(int n);

    void append(const void* bytes, int n);
    void appendText(std::string_view text);
    // Nothing happens when offset > length.
    void insertText(int offset, std::string_view text);
    // Nothing happens unless offset + n <= length.
    void remove(int offset, int n);
    void fill(int offset, int n, uint8_t byte);

    // data[i] for i <= length (the stored zero at length), else 0.
    uint8_t byteAt(int i) const;
    // data + offset for offset <= length, else null.
    const char* pointerAt(int offset) const;
    bool startsWith(std::string_view text, int offset, int n) const;
    // Offset of the first occurrence at or after `from`, or -1; the search stops at the first
    // zero byte of the data.
    int find(std::string_view text, int from = 0) const;
    int findIgnoreCase(std::string_view text, int from = 0) const;

private:
    static constexpr char kEmpty[1] = {0};
    // Takes storage for at least `capacity` bytes (and the zero behind them).
    void allocate(int capacity);
    void grow(int added);
    int search(std::string_view text, int from, bool ignoreCase) const;

    int m_capacity = 0;
    int m_length = 0;
    std::unique_ptr<char[]> m_data;
};

// Boyer-Moore-Horspool over a byte range; npos when absent.
size_t findBytes(std::string_view haystack, std::string_view needle, bool ignoreCase);

}  // namespace orq::engine
