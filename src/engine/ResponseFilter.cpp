#include "engine/ResponseFilter.h"

#include "engine/ByteBuffer.h"
#include "engine/HeaderEdits.h"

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

bool ResponseFilter::takePiece(std::string& piece) {
    if (m_kind == kContentNotExamined) {
        if (!gatherHead(piece)) return false;
        examine(piece);
    }
    if (!holding()) return true;
    m_held.append(piece);
    return false;
}

bool ResponseFilter::takePiece(CByteBuffer& piece) {
    if (m_kind != kContentNotExamined) {
        if (!holding()) return true;
        m_held.append(piece.view());
        return false;
    }
    // Only the head of the response is edited; it is at most one receive buffer or so long.
    std::string head(piece.view());
    const bool send = takePiece(head);
    piece.clear();
    if (send) piece.append(head.data(), static_cast<int>(head.size()));
    return send;
}

std::string& ResponseFilter::flush() {
    // The upstream side closed before the headers ended: judge what came.
    if (gathering()) examine(m_held);
    if (holdsBack(m_kind, m_flags)) CContentFilter(m_held, m_kind, m_flags).apply();
    return m_held;
}

}  // namespace orq::engine
