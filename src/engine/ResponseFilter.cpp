#include "engine/ResponseFilter.h"

#include "engine/ByteBuffer.h"
#include "engine/HeaderEdits.h"

namespace orq::engine {

void ResponseFilter::examine(std::string& piece) {
    m_kind = examineFirstPiece(piece);
    if (m_direct) applyDirectResponseEdits(piece);
}

bool ResponseFilter::takePiece(std::string& piece) {
    if (m_kind == kContentNotExamined) examine(piece);
    if (!holding()) return true;
    m_held.append(piece);
    return false;
}

bool ResponseFilter::takePiece(CByteBuffer& piece) {
    if (m_kind == kContentNotExamined) {
        // Only the first piece is edited; it is at most one receive buffer long.
        std::string first(piece.view());
        examine(first);
        piece.clear();
        piece.append(first.data(), static_cast<int>(first.size()));
    }
    if (!holding()) return true;
    m_held.append(piece.view());
    return false;
}

std::string& ResponseFilter::flush() {
    if (holding()) CContentFilter(m_held, m_kind, m_flags).apply();
    return m_held;
}

}  // namespace orq::engine
