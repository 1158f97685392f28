#include "engine/RelaySocket.h"

#include <sys/socket.h>

namespace orq::engine {

RelaySocket::Piece RelaySocket::readPiece(int& bytes) {
    bytes = 0;
    if (spliceActive) {
        const int r = m_pipe.fill(*this);
        if (r > 0) {
            bytes = r;
            return Piece::Spliced;
        }
        if (r == SplicePipe::kWouldBlock) return Piece::Waiting;
        if (r == 0) return Piece::Closed;
        if (r != SplicePipe::kNoPipe) return Piece::Failed;
        // No pipe can be made: copy from now on.
        spliceActive = false;
        splice = false;
    }
    const int r = receiveNow(receiveBuffer);
    if (r == kWouldBlock) return Piece::Waiting;
    if (r == 0) return Piece::Closed;
    if (r < 0) return Piece::Failed;
    // A full buffer means a bulk stream: from now on the kernel moves it without copies.
    if (splice && r == receiveBuffer.capacity()) spliceActive = true;
    bytes = r;
    return Piece::Received;
}

bool RelaySocket::takeCopiedPiece(int& bytes) {
    switch (readPiece(bytes)) {
        case Piece::Waiting:
            return false;
        case Piece::Closed:
            // Pass the end on once the other side has everything the pipe still holds.
            inputEnded = true;
            drainPipe();
            return false;
        case Piece::Failed:
            drainPipe();
            onClose();
            return false;
        case Piece::Spliced:
            countSpliced(static_cast<uint32_t>(bytes));
            drainPipe();
            return false;
        case Piece::Received:
            return true;
    }
    return false;
}

void RelaySocket::shutdownOutput() {
    if (outputShut || !isOpen()) return;
    outputShut = true;
    ::shutdown(fd(), SHUT_WR);
}

}  // namespace orq::engine
