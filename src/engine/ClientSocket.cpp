#include "engine/ClientSocket.h"

#include "core/Messages.h"
#include "engine/RequestThread.h"
#include "engine/UpstreamSocket.h"

namespace orq::engine {

void CClientSocket::onReceive() {
    if (!partner) return;
    if (spliceActive) {
        const int r = m_pipe.fill(*this);
        if (r > 0) {
            request.countSent(static_cast<uint32_t>(r));
            drainPipe();
            return;
        }
        if (r == SplicePipe::kWouldBlock) return;
        if (r != SplicePipe::kNoPipe) {
            // The browser closed: give on what it sent last, then close.
            drainPipe();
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

void CClientSocket::drainPipe() {
    if (!partner || m_pipe.pending() == 0) return;
    if (m_pipe.drain(*partner) == -1) partner->onClose();
}

bool CClientSocket::wantsRead() const {
    return !(spliceActive && m_pipe.blocked());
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
