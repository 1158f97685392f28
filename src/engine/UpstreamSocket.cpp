#include "engine/UpstreamSocket.h"

#include "engine/ClientSocket.h"
#include "engine/RequestThread.h"

namespace orq::engine {

void CUpstreamSocket::onReceive() {
    if (!clientSocket || closed) return;
    if (spliceActive) {
        const int r = m_pipe.fill(*this);
        if (r > 0) {
            request.countReceived(static_cast<uint32_t>(r));
            drainPipe();
            return;
        }
        if (r == SplicePipe::kWouldBlock) return;
        if (r != SplicePipe::kNoPipe) {
            // The upstream side closed: finish once the client has everything.
            m_eof = true;
            drainPipe();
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

void CUpstreamSocket::drainPipe() {
    if (!clientSocket || closed) return;
    if (m_pipe.pending() > 0 && m_pipe.drain(*clientSocket) == -1) {
        closed = true;
        request.finish();
        return;
    }
    if (m_eof && m_pipe.pending() == 0) onClose();
}

bool CUpstreamSocket::wantsRead() const {
    return !closed && !m_eof && !(spliceActive && m_pipe.blocked());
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
