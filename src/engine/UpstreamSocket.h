#pragma once
// The request's connection towards the target or the first proxy of its chain.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Records.h"
#include "engine/RelaySocket.h"
#include "engine/ResponseFilter.h"

namespace orq::engine {

class UpstreamSocket : public RelaySocket {
public:
    using RelaySocket::RelaySocket;

    // Readable: receives a piece, counts it, and forwards or holds it back (plain HTTP).
    void onReceive();
    // The upstream side closed: flushes what was held back and finishes the request.
    void onClose() override;
    // The client takes more: gives on what waits in the pipe.
    void drainPipe() override;
    bool wantsRead() const { return !closed && !inputEnded && !pipeBlocked(); }

    uint16_t clientProtocol = 0;
    std::vector<ProxyPtr> workingLinks;
    // The link the last walk ended at: the proxy the client's bytes go to.
    ProxyPtr lastReached;
    // The browser's side: only sent to and half-closed from here.
    RelaySocket* clientSocket = nullptr;
    std::string pathText;
    // The response side of a plain HTTP request (examination, hold-back, filter).
    std::optional<ResponseFilter> responseFilter;
    bool closed = false;

private:
    void countSpliced(uint32_t bytes) override { owner.countReceived(bytes); }
    // Everything from upstream has been given on. A plain HTTP response ends there; a tunnel
    // passes the half-close on to the client and keeps carrying the client's bytes until the
    // client has ended too.
    void endOfInput();
    void flushAndFinish();
};

}  // namespace orq::engine
