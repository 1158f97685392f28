#include "engine/RequestBodyGate.h"

#include <algorithm>

#include "engine/http/HeaderEdits.h"

namespace orq::engine {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

RequestBodyGate::RequestBodyGate(std::string_view head) {
    const size_t coding = findHeaderLine(head, "Transfer-Encoding");
    if (coding != kNpos) {
        // A request body in a transfer coding ends with its chunked framing.
        if (findIgnoringCase(headerLineValue(head, coding), "chunked") != kNpos) {
            m_state = State::ChunkSize;
        }
        return;
    }
    const size_t length = findHeaderLine(head, "Content-Length");
    if (length == kNpos) return;
    uint64_t n = 0;
    const std::string_view value = headerLineValue(head, length);
    if (value.empty() || value.size() > 18) return;
    for (char c : value) {
        if (c < '0' || c > '9') return;
        n = n * 10 + static_cast<uint64_t>(c - '0');
    }
    m_left = n;
    if (n > 0) m_state = State::Length;
}

size_t RequestBodyGate::admit(std::string_view bytes) {
    if (m_state == State::Ended) return 0;
    if (m_state != State::Length) return admitChunked(bytes);
    const size_t take = static_cast<size_t>(std::min<uint64_t>(m_left, bytes.size()));
    m_left -= take;
    if (m_left == 0) m_state = State::Ended;
    return take;
}

size_t RequestBodyGate::admitChunked(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size() && m_state != State::Ended) {
        const char c = bytes[i];
        switch (m_state) {
            case State::ChunkSize:
                if (const int d = hexDigit(c); d >= 0) {
                    // A size no body has: the framing is broken and nothing more goes on.
                    if (++m_digits > 15) {
                        m_state = State::Ended;
                        return i;
                    }
                    m_left = m_left * 16 + static_cast<uint64_t>(d);
                    ++i;
                    break;
                }
                if (m_digits == 0) {
                    m_state = State::Ended;
                    return i;
                }
                m_state = State::ChunkSizeLine;
                break;
            case State::ChunkSizeLine:  // extensions and the line break
                ++i;
                if (c == '\n') m_state = m_left == 0 ? State::TrailerStart : State::ChunkData;
                break;
            case State::ChunkData: {
                const size_t take =
                    static_cast<size_t>(std::min<uint64_t>(m_left, bytes.size() - i));
                i += take;
                m_left -= take;
                if (m_left == 0) m_state = State::ChunkDataEnd;
                break;
            }
            case State::ChunkDataEnd:
                ++i;
                if (c == '\n') {
                    m_state = State::ChunkSize;
                    m_digits = 0;
                }
                break;
            case State::TrailerStart:
            case State::TrailerCr:
                ++i;
                if (c == '\n') {
                    m_state = State::Ended;
                } else {
                    m_state = (c == '\r' && m_state == State::TrailerStart) ? State::TrailerCr
                                                                            : State::TrailerLine;
                }
                break;
            case State::TrailerLine:
                ++i;
                if (c == '\n') m_state = State::TrailerStart;
                break;
            default:
                return i;
        }
    }
    return i;
}

}  // namespace orq::engine
