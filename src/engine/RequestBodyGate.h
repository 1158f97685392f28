#pragma once
// The end of one plain HTTP request on the browser's connection. Every request goes out
// asking for the connection to end after its response, so what the browser sends after the
// request's body is another request, which must not reach the peer unedited: the gate lets
// through the body the request's head announces (a Content-Length, or a chunked body through
// its last chunk and trailers) and nothing after it.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace orq::engine {

class RequestBodyGate {
public:
    // head: the request's head (through its blank line) as it was sent.
    explicit RequestBodyGate(std::string_view head);

    // How many of the bytes, from their start, still belong to the request.
    size_t admit(std::string_view bytes);
    bool ended() const { return m_state == State::Ended; }

private:
    enum class State {
        Length,
        ChunkSize,
        ChunkSizeLine,
        ChunkData,
        ChunkDataEnd,
        TrailerStart,
        TrailerCr,
        TrailerLine,
        Ended
    };
    size_t admitChunked(std::string_view bytes);

    State m_state = State::Ended;
    uint64_t m_left = 0;  // Length: body bytes to come; ChunkData: bytes of the chunk
    int m_digits = 0;
};

}  // namespace orq::engine
