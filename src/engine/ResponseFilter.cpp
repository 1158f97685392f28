#include "engine/ResponseFilter.h"

#include "engine/net/ByteBuffer.h"
#include "engine/http/HeaderEdits.h"
#include "engine/http/HttpFraming.h"

namespace orq::engine {

void ResponseFilter::examine(std::string& piece) {
    m_kind = examineFirstPiece(piece);
    if (m_direct) applyDirectResponseEdits(piece);
}

bool ResponseFilter::gatherHead(std::string& piece) {
    // Nothing to decide for a response that is neither filtered nor edited.
    if (m_flags == 0 && !m_direct) return true;
    if (m_held.empty() && piece.find("\r\n\r\n") != std::string::npos) return true;
    const size_t searchFrom = m_held.size() >= 3 ? m_held.size() - 3 : 0;
    m_held.append(piece);
    piece.clear();
    if (m_held.find("\r\n\r\n", searchFrom) == std::string::npos && m_held.size() < m_headLimit)
        return false;
    piece.swap(m_held);
    return true;
}

size_t ResponseFilter::heldMessageEnd() {
    const size_t start = finalResponseStart(m_held);
    if (start == kNpos) return kNpos;
    const HeaderBlock block = findHeaderBlock(m_held, start);
    if (!block.complete) return kNpos;
    const ResponseFraming f = responseFraming(m_held, start);
    switch (f.framing) {
        case BodyFraming::None:
            return block.bodyStart;
        case BodyFraming::Length:
            if (f.length > m_held.size() - block.bodyStart) return kNpos;
            return block.bodyStart + static_cast<size_t>(f.length);
        case BodyFraming::Chunked:
            if (m_chunkScan < block.bodyStart) m_chunkScan = block.bodyStart;
            return chunkedMessageEnd(m_held, m_chunkScan);
        default:
            // Framed by the close: complete only when the upstream side closes.
            return kNpos;
    }
}

std::string ResponseFilter::takeOne(std::string& piece, std::string& out) {
    if (m_kind == kContentNotExamined) {
        if (!gatherHead(piece)) return {};
        examine(piece);
    }
    if (!holding()) {
        out += piece;
        return {};
    }
    m_held.append(piece);
    const size_t end = heldMessageEnd();
    if (end == kNpos) {
        if (m_held.size() > m_holdLimit) {
            // Too large to hold: what came goes on as it is, the rest streams behind it.
            out += m_held;
            m_held.clear();
            m_held.shrink_to_fit();
            m_kind = kContentOther;
            m_overflowed = true;
        }
        return {};
    }
    // Complete: filtered and sent now, not when the server or the last proxy hangs up (they
    // may keep the connection open). What follows starts the next response.
    std::string rest = m_held.substr(end);
    m_held.resize(end);
    ContentFilter(m_held, m_kind, m_flags).apply();
    out += m_held;
    m_held.clear();
    m_kind = kContentNotExamined;
    m_chunkScan = 0;
    return rest;
}

bool ResponseFilter::takePiece(std::string& piece) {
    if (m_kind != kContentNotExamined && !holding()) return true;
    std::string out;
    std::string rest = takeOne(piece, out);
    // A loop, not recursion: one piece may hold many small pipelined responses.
    while (!rest.empty()) {
        std::string current = std::move(rest);
        rest = takeOne(current, out);
    }
    if (out.empty()) return false;
    piece = std::move(out);
    return true;
}

bool ResponseFilter::takePiece(ByteBuffer& piece) {
    if (m_kind != kContentNotExamined && !holding()) return true;
    std::string text(piece.view());
    const bool send = takePiece(text);
    piece.clear();
    if (send) piece.append(text.data(), static_cast<int>(text.size()));
    return send;
}

std::string& ResponseFilter::flush() {
    // The upstream side closed before the headers ended: judge what came.
    if (gathering()) examine(m_held);
    if (holdsBack(m_kind, m_flags)) ContentFilter(m_held, m_kind, m_flags).apply();
    return m_held;
}

}  // namespace orq::engine
