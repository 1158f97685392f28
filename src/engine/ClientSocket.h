#pragma once
// The browser's side of a request.

#include <optional>

#include "engine/RelaySocket.h"
#include "engine/RequestBodyGate.h"

namespace orq::engine {

class UpstreamSocket;

class ClientSocket : public RelaySocket {
public:
    using RelaySocket::RelaySocket;

    // Readable: relays what the browser sent to the partner. Nothing is read before the
    // route is connected (the data waits in the socket). The browser's half-close is passed
    // on once everything it sent has been given on; the other way keeps relaying.
    void onReceive();
    // The browser is gone (or the partner failed): the partner is closed and the request ends.
    void onClose() override;
    // The partner takes more: gives on what waits in the pipe.
    void drainPipe() override;
    bool wantsRead() const { return !inputEnded && !pipeBlocked(); }

private:
    void countSpliced(uint32_t bytes) override { owner.countSent(bytes); }
    // Everything the browser sent has been given on: pass its half-close on, and end the
    // request when the other way has ended too.
    void passOnEnd();

public:
    UpstreamSocket* partner = nullptr;
    // A plain HTTP request: only its own body goes on (see RequestBodyGate).
    std::optional<RequestBodyGate> bodyGate;
};

}  // namespace orq::engine
