#pragma once
// The request's connection towards the target or the first proxy of its chain.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Records.h"
#include "engine/ResponseFilter.h"
#include "engine/SplicePipe.h"
#include "engine/TunnelSocket.h"

namespace orq::engine {

class CRequestThread;
class CClientSocket;

class CUpstreamSocket : public CTunnelSocket {
public:
    CUpstreamSocket(const CSettings* settings, CRequestThread& request)
        : CTunnelSocket(settings), request(request) {}

    // Readable: receives a piece, counts it, and forwards or holds it back (plain HTTP).
    void onReceive();
    // The upstream side closed: flushes what was held back and finishes the request.
    void onClose();
    // The client takes more: gives on what waits in the pipe.
    void drainPipe();
    size_t pipePending() const { return m_pipe.pending(); }
    bool wantsRead() const;

    uint16_t clientProtocol = 0;
    std::vector<ProxyPtr> workingLinks;
    CClientSocket* clientSocket = nullptr;
    std::string pathText;
    // The response side of a plain HTTP request (examination, hold-back, filter).
    std::optional<ResponseFilter> responseFilter;
    bool closed = false;
    CRequestThread& request;
    // Set for streams passed on unchanged: once a piece fills the buffer, the rest is
    // relayed by splice (small exchanges never pay for the pipe).
    bool splice = false;
    bool spliceActive = false;

private:
    SplicePipe m_pipe;
    bool m_eof = false;
    void flushAndFinish();
};

}  // namespace orq::engine
