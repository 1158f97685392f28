#pragma once
// One side of a request's relay (the browser's or the upstream one): reads what arrives,
// by copy into the receive buffer or, once a stream proves bulky, by splice into a pipe that
// is given on to the other side without copies.

#include <cstddef>
#include <cstdint>

#include "engine/net/SplicePipe.h"
#include "engine/net/TunnelSocket.h"

namespace orq::engine {

// What the sockets of a relay tell the request they belong to, on the request's thread.
class RelayOwner {
public:
    virtual void countSent(uint32_t n) = 0;
    virtual void countReceived(uint32_t n) = 0;
    virtual void stopWatching(int fd) = 0;
    // The browser is gone: the request ends.
    virtual void end() = 0;
    // The upstream side is done: the browser's side closes and the request ends.
    virtual void finish() = 0;
    // A response was too large to hold for the filter and went on unfiltered.
    virtual void responseNotFiltered() = 0;

protected:
    ~RelayOwner() = default;
};

class RelaySocket : public TunnelSocket {
public:
    RelaySocket(const Settings* settings, RelayOwner& owner)
        : TunnelSocket(settings), owner(owner) {}

    size_t pipePending() const { return m_pipe.pending(); }

    RelayOwner& owner;
    // Set for streams passed on unchanged: once a piece fills the buffer, the rest is
    // relayed by splice (small exchanges never pay for the pipe).
    bool splice = false;
    bool spliceActive = false;
    // The peer has sent everything (its half-close was read); what it sent may still wait in
    // the pipe.
    bool inputEnded = false;
    // Our sending side towards this peer has been shut down (the other side's half-close
    // passed on).
    bool outputShut = false;
    // Passes a half-close on: nothing more will be sent to this peer.
    void shutdownOutput();

    // The peer is gone (or the other side failed): the relay closes.
    virtual void onClose() = 0;
    // The other side takes more: gives on what waits in the pipe.
    virtual void drainPipe() = 0;

protected:
    enum class Piece {
        Waiting,   // nothing to read now
        Closed,    // the peer has sent everything (half-close or close)
        Failed,    // the socket failed (reset)
        Spliced,   // bytes went into the pipe
        Received,  // bytes are in receiveBuffer
    };
    // One read of the relay; bytes: how many were spliced or received.
    Piece readPiece(int& bytes);
    // One read, with every outcome but copied bytes settled here: the peer's end and spliced
    // bytes are given on, a failure closes the relay. True when `bytes` copied bytes wait in
    // receiveBuffer for the caller to pass on.
    bool takeCopiedPiece(int& bytes);
    // Counts spliced bytes the way this side counts its traffic.
    virtual void countSpliced(uint32_t bytes) = 0;
    // Gives what waits in the pipe to `to`: as SplicePipe::drain.
    int drainPipeTo(TunnelSocket& to) { return m_pipe.pending() ? m_pipe.drain(to) : 0; }
    // True while the pipe may be full: reading waits until some of it has been given on.
    bool pipeBlocked() const { return spliceActive && m_pipe.blocked(); }

private:
    SplicePipe m_pipe;
};

}  // namespace orq::engine
