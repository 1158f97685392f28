#include "engine/RelaySocket.h"

namespace orq::engine {

CRelaySocket::Piece CRelaySocket::readPiece(int& bytes) {
    bytes = 0;
    if (spliceActive) {
        const int r = m_pipe.fill(*this);
        if (r > 0) {
            bytes = r;
            return Piece::Spliced;
        }
        if (r == SplicePipe::kWouldBlock) return Piece::Waiting;
        if (r != SplicePipe::kNoPipe) return Piece::Closed;
        // No pipe can be made: copy from now on.
        spliceActive = false;
        splice = false;
    }
    const int r = receiveNow(receiveBuffer);
    if (r == kWouldBlock) return Piece::Waiting;
    if (r <= 0) return Piece::Closed;
    // A full buffer means a bulk stream: from now on the kernel moves it without copies.
    if (splice && r == receiveBuffer.capacity()) spliceActive = true;
    bytes = r;
    return Piece::Received;
}

}  // namespace orq::engine
