#include "engine/ClientSocket.h"

#include "engine/UpstreamSocket.h"

namespace orq::engine {

void ClientSocket::onReceive() {
    if (!partner || inputEnded) return;
    int n = 0;
    if (!takeCopiedPiece(n)) return;
    if (bodyGate) {
        const size_t admitted = bodyGate->admit(receiveBuffer.view());
        if (admitted == 0) return;  // a further request: dropped
        receiveBuffer.setLength(static_cast<int>(admitted));
    }
    const int sent = partner->sendBuffer(receiveBuffer);
    if (sent > 0) owner.countSent(static_cast<uint32_t>(sent));
    if (sent < 0) {
        // The upstream side is gone; its own close notification finishes the request.
        partner->onClose();
    }
}

void ClientSocket::drainPipe() {
    if (!partner) return;
    if (drainPipeTo(*partner) == -1) {
        partner->onClose();
        return;
    }
    if (inputEnded && pipePending() == 0) passOnEnd();
}

void ClientSocket::passOnEnd() {
    if (partner->closed) return;
    // Both ways are over: the close ends the upstream side too, without a shutdown first.
    if (partner->inputEnded && partner->pipePending() == 0) {
        partner->onClose();
        return;
    }
    partner->shutdownOutput();
}

void ClientSocket::onClose() {
    if (isOpen()) owner.stopWatching(fd());
    if (partner && !partner->closed) {
        if (partner->isOpen()) owner.stopWatching(partner->fd());
        partner->close();
        partner->closed = true;
        owner.end();
    }
}

}  // namespace orq::engine
