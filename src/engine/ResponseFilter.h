#pragma once
// The response side of one plain HTTP request: examines the first piece of each response from
// upstream, decides whether the response is streamed or held back for the content filter, and
// gives a held-back response, edited and filtered, as soon as its framing says it is complete
// (or, for a response framed by the close, when the upstream side has closed).

#include <cstdint>
#include <string>
#include <utility>

#include "engine/ContentFilter.h"

namespace orq::engine {

class ByteBuffer;

class ResponseFilter {
public:
    // The most a response is held back for the filter (16 MiB): past it, what was held goes
    // on unfiltered and the rest of the response streams after it.
    static constexpr size_t kHoldLimit = size_t{16} << 20;

    // filterFlags: the request's filter flags; closeAfterResponse: the request asked for the
    // connection to end after its response, so the peer's Connection header is replaced by
    // "Connection: close". headLimit: the most bytes gathered while waiting for the end of
    // the response headers (one receive buffer); headers longer than that are streamed
    // unexamined. holdLimit: see kHoldLimit.
    ResponseFilter(uint8_t filterFlags, bool closeAfterResponse, size_t headLimit = 8192,
                   size_t holdLimit = kHoldLimit)
        : m_flags(filterFlags),
          m_direct(closeAfterResponse),
          m_headLimit(headLimit),
          m_holdLimit(holdLimit) {}

    // One piece received from upstream; the first one of a response may be edited in place.
    // True: send the piece to the client now; when it completes a held-back response, the piece
    // has been replaced by that response, filtered, and what followed it. False: it was held
    // back.
    bool takePiece(std::string& piece);
    bool takePiece(ByteBuffer& piece);

    // The upstream side has closed: the held-back response, ready to send; empty when nothing
    // was held back. Call once.
    std::string& flush();

    // The kind of the response being received (the last one examined).
    ContentKind kind() const { return m_kind; }
    // True while pieces are kept back: the headers are still being gathered, or the response
    // is held back for the filter.
    bool holding() const { return gathering() || holdsBack(m_kind, m_flags); }
    // True once after a response outgrew the hold limit and went on unfiltered.
    bool takeOverflow() { return std::exchange(m_overflowed, false); }

private:
    bool gathering() const { return m_kind == kContentNotExamined && !m_held.empty(); }
    // Gathers pieces until the headers are complete, so the examination does not depend on how
    // the peer split its writes. False: keep waiting (the piece was taken).
    bool gatherHead(std::string& piece);
    void examine(std::string& piece);
    // One piece through examination and hold-back; appends what is to be sent now to `out`.
    // Returns the bytes that follow a held-back response which has just become complete (they
    // start the next response), or nothing.
    std::string takeOne(std::string& piece, std::string& out);
    // End of the held-back response when its framing says it has all arrived; else npos.
    size_t heldMessageEnd();

    uint8_t m_flags;
    bool m_direct;
    size_t m_headLimit;
    size_t m_holdLimit;
    bool m_overflowed = false;
    ContentKind m_kind = kContentNotExamined;
    std::string m_held;
    // Chunked bodies: where the scan for the last chunk goes on (0: not started).
    size_t m_chunkScan = 0;
};

}  // namespace orq::engine
