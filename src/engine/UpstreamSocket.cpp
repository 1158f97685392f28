#include "engine/UpstreamSocket.h"

namespace orq::engine {

void UpstreamSocket::onReceive() {
    if (!clientSocket || closed) return;
    int n = 0;
    if (!takeCopiedPiece(n)) return;
    owner.countReceived(static_cast<uint32_t>(n));
    if (responseFilter) {
        const bool send = responseFilter->takePiece(receiveBuffer);
        if (responseFilter->takeOverflow()) owner.responseNotFiltered();
        if (!send) return;  // held back
    }
    if (clientSocket->sendBuffer(receiveBuffer) <= 0) {
        closed = true;
        owner.finish();
    }
}

void UpstreamSocket::drainPipe() {
    if (!clientSocket || closed) return;
    if (drainPipeTo(*clientSocket) == -1) {
        closed = true;
        owner.finish();
        return;
    }
    if (inputEnded && pipePending() == 0) endOfInput();
}

void UpstreamSocket::endOfInput() {
    if (responseFilter || !clientSocket || clientSocket->inputEnded) {
        onClose();
        return;
    }
    clientSocket->shutdownOutput();
}

void UpstreamSocket::onClose() {
    if (closed) return;
    closed = true;
    flushAndFinish();
}

void UpstreamSocket::flushAndFinish() {
    if (responseFilter && responseFilter->holding() && clientSocket) {
        const std::string& held = responseFilter->flush();
        if (!held.empty()) clientSocket->send(held.data(), static_cast<int>(held.size()));
    }
    owner.finish();
}

}  // namespace orq::engine
