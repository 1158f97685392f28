#pragma once
// An established connection between the browser and its upstream side (the target or the
// chain's last proxy), relayed on one of the relay loops: two coroutines, one per way, that
// wait for their socket with the loop. A tunnel's bytes pass unchanged, by copy or, once a
// stream proves bulky, by splice through a pipe, and a half-close is passed on; a plain HTTP
// request's bytes go through its pieces (request body gate, response filter). The relay ends
// when both ways have ended, when a socket fails, or when it is stopped. No thread waits for
// an idle connection.

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace orq::engine {

class TunnelRelay : public std::enable_shared_from_this<TunnelRelay> {
public:
    // What the relay tells the request it carries, on the relay loop's thread.
    class Owner {
    public:
        // Bytes given on from the browser to the upstream side.
        virtual void countSent(uint32_t n) = 0;
        // Bytes given on from the upstream side to the browser.
        virtual void countReceived(uint32_t n) = 0;
        // Both sockets are closed: the request is over. Called once.
        virtual void relayEnded() = 0;

    protected:
        ~Owner() = default;
    };

    // What a relay of plain HTTP does to the pieces it gives on: the browser's side passes
    // only its request's body, the upstream side's response may be examined, held back and
    // filtered, and the end of the response ends the relay. Called on the relay loop's thread.
    class Pieces {
    public:
        virtual ~Pieces() = default;
        // How many bytes of a piece from the browser, from its start, still go on.
        virtual size_t admitFromClient(std::string_view piece) = 0;
        // A piece from upstream; true: send `piece` (it may have been replaced) now, false:
        // held back.
        virtual bool takeFromUpstream(std::string& piece) = 0;
        // The upstream side has closed: what was held back, to send before the end.
        virtual std::string flush() = 0;
    };

    // Takes both connected, non-blocking descriptors and relays between them on `loop`; the
    // owner is kept alive until it has been told the relay ended. With `pieces` the bytes are
    // copied through them; without, they pass unchanged.
    static std::shared_ptr<TunnelRelay> start(asio::io_context& loop, int clientFd, int upstreamFd,
                                              std::shared_ptr<Owner> owner,
                                              std::unique_ptr<Pieces> pieces = nullptr);
    // Any thread: closes both sockets; the owner hears the end once the ways have stopped.
    void stop();

    // Relays running now, in the whole process (for tests and diagnostics).
    static size_t activeCount();

    TunnelRelay(asio::io_context& loop, int clientFd, int upstreamFd, std::shared_ptr<Owner> owner,
                std::unique_ptr<Pieces> pieces);
    TunnelRelay(const TunnelRelay&) = delete;
    TunnelRelay& operator=(const TunnelRelay&) = delete;

private:
    struct Side {
        asio::posix::stream_descriptor socket;
        // The peer has sent everything and all of it has been given on.
        bool inputEnded = false;
    };

    // One way of a tunnel: from `from` to `to`, until the end of `from` or a failure.
    asio::awaitable<void> relayWay(Side& from, Side& to, bool towardsUpstream);
    // Plain HTTP: the browser's request body on, the response back through the pieces.
    asio::awaitable<void> relayRequestBody();
    asio::awaitable<void> relayResponse();
    // `from` has sent everything: pass the half-close on, or end the relay when the other
    // way is over too.
    void endOfInput(Side& from, Side& to);
    // Sends every byte, waiting for room; false when `to` failed or the relay was stopped.
    asio::awaitable<bool> sendAll(Side& to, const char* bytes, size_t n);
    // One read of a way into the loop's copy buffer: the count, 0 at the peer's end, -1 on a
    // failure (the relay is closed), -2 when nothing was there after all.
    ssize_t receiveCopy(Side& from, char* buffer);
    void count(bool towardsUpstream, size_t n);
    // On the loop's thread: closes both sockets, which ends the waits of both ways.
    void closeBoth();
    void wayEnded();

    Side m_client;
    Side m_upstream;
    std::shared_ptr<Owner> m_owner;
    std::unique_ptr<Pieces> m_pieces;
    int m_waysRunning = 2;
    bool m_closed = false;
};

}  // namespace orq::engine
