#include "engine/ClientSocket.h"

#include "core/Messages.h"
#include "engine/RequestThread.h"
#include "engine/UpstreamSocket.h"

namespace orq::engine {

void CClientSocket::onReceive() {
    if (!partner) return;
    const int r = receiveNow(receiveBuffer);
    if (r == kWouldBlock) return;
    if (r <= 0) {
        onClose();
        return;
    }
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
