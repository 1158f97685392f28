#pragma once
// The response side of one plain HTTP request: examines the first piece from upstream, decides
// whether the response is streamed or held back for the content filter, and gives the held-back
// response, edited and filtered, when the upstream side has closed.

#include <cstdint>
#include <string>

#include "engine/ContentFilter.h"

namespace orq::engine {

class CByteBuffer;

class ResponseFilter {
public:
    // filterFlags: the request's filter flags; directMode: the request is served without a
    // chain, so the origin's Connection header is replaced by "Connection: close".
    // headLimit: the most bytes gathered while waiting for the end of the response headers
    // (one receive buffer); headers longer than that are streamed unexamined.
    ResponseFilter(uint8_t filterFlags, bool directMode, size_t headLimit = 8192)
        : m_flags(filterFlags), m_direct(directMode), m_headLimit(headLimit) {}

    // One piece received from upstream; the first one may be edited in place. True: send the
    // piece to the client now. False: it was held back.
    bool takePiece(std::string& piece);
    bool takePiece(CByteBuffer& piece);

    // The upstream side has closed: the held-back response, ready to send; empty when nothing
    // was held back. Call once.
    std::string& flush();

    ContentKind kind() const { return m_kind; }
    // True while pieces are kept back: the headers are still being gathered, or the response
    // is held back for the filter.
    bool holding() const { return gathering() || holdsBack(m_kind, m_flags); }

private:
    bool gathering() const { return m_kind == kContentNotExamined && !m_held.empty(); }
    // Gathers pieces until the headers are complete, so the examination does not depend on how
    // the peer split its writes. False: keep waiting (the piece was taken).
    bool gatherHead(std::string& piece);
    void examine(std::string& piece);

    uint8_t m_flags;
    bool m_direct;
    size_t m_headLimit;
    ContentKind m_kind = kContentNotExamined;
    std::string m_held;
};

}  // namespace orq::engine
