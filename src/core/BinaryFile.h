#pragma once
// Little-endian readers and writers for the binary data files. Every read checks the bytes
// left: a length or count larger than what remains counts as the end of the file.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace orq {

class BinaryReader {
public:
    explicit BinaryReader(std::string_view data) : m_data(data) {}

    bool atEnd() const { return m_failed || m_pos >= m_data.size(); }
    bool failed() const { return m_failed; }
    size_t remaining() const { return m_failed ? 0 : m_data.size() - m_pos; }

    // Each read returns false (and leaves the target untouched) once the data has run out;
    // after one failed read every later read fails too.
    bool u8(uint8_t& v) { return raw(&v, 1); }
    bool u16(uint16_t& v) { return le(v); }
    bool u32(uint32_t& v) { return le(v); }
    bool i32(int32_t& v) {
        uint32_t u;
        if (!le(u)) return false;
        v = static_cast<int32_t>(u);
        return true;
    }
    // A text: 32-bit length and that many bytes; the text ends at its first zero byte.
    bool text(std::string& v) {
        uint32_t n;
        if (!le(n)) return false;
        if (n > remaining()) return fail();
        std::string_view s = m_data.substr(m_pos, n);
        m_pos += n;
        v.assign(s.substr(0, std::min(s.find('\0'), s.size())));
        return true;
    }
    // The 24-byte header read as a NUL-terminated text.
    bool header(std::string_view expected) {
        char buf[25] = {};
        if (remaining() < 24) {
            std::memcpy(buf, m_data.data() + m_pos, remaining());
            m_pos = m_data.size();
        } else {
            std::memcpy(buf, m_data.data() + m_pos, 24);
            m_pos += 24;
        }
        return std::string_view(buf) == expected;
    }

private:
    bool fail() {
        m_failed = true;
        return false;
    }
    bool raw(void* out, size_t n) {
        if (n > remaining()) return fail();
        std::memcpy(out, m_data.data() + m_pos, n);
        m_pos += n;
        return true;
    }
    template <typename T>
    bool le(T& v) {
        unsigned char b[sizeof(T)];
        if (!raw(b, sizeof(T))) return false;
        T r = 0;
        for (size_t i = 0; i < sizeof(T); ++i) r |= static_cast<T>(T(b[i]) << (8 * i));
        v = r;
        return true;
    }

    std::string_view m_data;
    size_t m_pos = 0;
    bool m_failed = false;
};

class BinaryWriter {
public:
    void u8(uint8_t v) { m_out.push_back(static_cast<char>(v)); }
    void u16(uint16_t v) { le(v); }
    void u32(uint32_t v) { le(v); }
    void i32(int32_t v) { le(static_cast<uint32_t>(v)); }
    void text(std::string_view s) {
        u32(static_cast<uint32_t>(s.size()));
        m_out.append(s);
    }
    // 23 characters and a zero byte.
    void header(std::string_view h) {
        std::string b(h.substr(0, 23));
        b.resize(24, '\0');
        m_out.append(b);
    }
    const std::string& data() const { return m_out; }
    std::string take() { return std::move(m_out); }

private:
    template <typename T>
    void le(T v) {
        for (size_t i = 0; i < sizeof(T); ++i)
            m_out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
    std::string m_out;
};

}  // namespace orq
