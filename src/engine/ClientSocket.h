#pragma once
// The browser's side of a request.

#include "engine/SplicePipe.h"
#include "engine/TunnelSocket.h"

namespace orq::engine {

class CRequestThread;
class CUpstreamSocket;

class CClientSocket : public CTunnelSocket {
public:
    CClientSocket(const CSettings* settings, CRequestThread& request)
        : CTunnelSocket(settings), request(request) {}

    // Readable: relays what the browser sent to the partner. Nothing is read before the
    // route is connected (the data waits in the socket).
    void onReceive();
    // The browser closed: the partner is closed and the request ends.
    void onClose();
    // The partner takes more: gives on what waits in the pipe.
    void drainPipe();
    size_t pipePending() const { return m_pipe.pending(); }
    bool wantsRead() const;

    CUpstreamSocket* partner = nullptr;
    CRequestThread& request;
    // Set for streams passed on unchanged: once a piece fills the buffer, the rest is
    // relayed by splice (small exchanges never pay for the pipe).
    bool splice = false;
    bool spliceActive = false;

private:
    SplicePipe m_pipe;
};

}  // namespace orq::engine
