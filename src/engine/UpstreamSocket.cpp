#include "engine/UpstreamSocket.h"

#include "engine/ClientSocket.h"
#include "engine/RequestThread.h"

namespace orq::engine {

void CUpstreamSocket::onReceive() {
    if (!clientSocket || closed) return;
    if (spliceActive) {
        // Move what is waiting, a few pipefuls at most before the other direction's turn.
        int moved = 0;
        for (int round = 0; round < 8; ++round) {
            moved = m_pipe.relay(*this, *clientSocket);
            if (moved <= 0) break;
            request.countReceived(static_cast<uint32_t>(moved));
        }
        if (moved > 0 || moved == SplicePipe::kWouldBlock) return;
        if (moved != SplicePipe::kNoPipe) {
            onClose();
            return;
        }
        spliceActive = false;
        splice = false;
    }
    const int r = receiveNow(receiveBuffer);
    if (r == kWouldBlock) return;
    if (r <= 0) {
        onClose();
        return;
    }
    // A full buffer means a bulk stream: from now on the kernel moves it without copies.
    if (splice && r == receiveBuffer.capacity()) spliceActive = true;
    request.countReceived(static_cast<uint32_t>(r));
    if (responseFilter && !responseFilter->takePiece(receiveBuffer)) return;  // held back
    if (clientSocket->sendBuffer(receiveBuffer) <= 0) {
        closed = true;
        request.finish();
    }
}

void CUpstreamSocket::onClose() {
    if (closed) return;
    closed = true;
    flushAndFinish();
}

void CUpstreamSocket::flushAndFinish() {
    if (responseFilter && responseFilter->holding() && clientSocket) {
        const std::string& held = responseFilter->flush();
        if (!held.empty()) clientSocket->send(held.data(), static_cast<int>(held.size()));
    }
    request.finish();
}

}  // namespace orq::engine
