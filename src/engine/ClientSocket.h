#pragma once
// The browser's side of a request.

#include "engine/RelaySocket.h"

namespace orq::engine {

class CUpstreamSocket;

class CClientSocket : public CRelaySocket {
public:
    using CRelaySocket::CRelaySocket;

    // Readable: relays what the browser sent to the partner. Nothing is read before the
    // route is connected (the data waits in the socket).
    void onReceive();
    // The browser closed: the partner is closed and the request ends.
    void onClose();
    // The partner takes more: gives on what waits in the pipe.
    void drainPipe();
    bool wantsRead() const { return !pipeBlocked(); }

    CUpstreamSocket* partner = nullptr;
};

}  // namespace orq::engine
