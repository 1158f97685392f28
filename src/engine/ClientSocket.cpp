#include "engine/ClientSocket.h"

#include "core/Messages.h"
#include "engine/RequestThread.h"
#include "engine/UpstreamSocket.h"

namespace orq::engine {

void CClientSocket::onReceive() {
    if (!partner) return;
    if (spliceActive) {
        // Move what is waiting, a few pipefuls at most before the other direction's turn.
        int moved = 0;
        for (int round = 0; round < 8; ++round) {
            moved = m_pipe.relay(*this, *partner);
            if (moved <= 0) break;
            request.countSent(static_cast<uint32_t>(moved));
        }
        if (moved > 0 || moved == SplicePipe::kWouldBlock) return;
        if (moved != SplicePipe::kNoPipe) {
            // Closed or failed; which side failed shows at its own next notification.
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
    const int sent = partner->sendBuffer(receiveBuffer);
    if (sent > 0) request.countSent(static_cast<uint32_t>(sent));
    if (sent < 0) {
        // The upstream side is gone; its own close notification finishes the request.
        partner->onClose();
    }
}

void CClientSocket::onClose() {
    if (isOpen()) request.unwatch(fd());
    if (partner && !partner->closed) {
        if (partner->isOpen()) request.unwatch(partner->fd());
        partner->close();
        partner->closed = true;
        request.post(TM_END_REQUEST);
    }
}

}  // namespace orq::engine
