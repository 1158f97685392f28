#pragma once
// An established connection between the browser and its upstream side (the target or the
// chain's last proxy), relayed on one of the relay loops: two ways, each of which moves what
// is there and then waits for its socket with the loop. A tunnel's bytes pass unchanged, by copy
// or, once a stream proves bulky, by splice through a pipe, and a half-close is passed on; a plain
// HTTP request's bytes go through its pieces (request body gate, response filter). The relay ends
// when both ways have ended, when a socket fails, or when it is stopped. No thread waits for
// an idle connection.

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
    // What a way does with its bytes.
    enum class WayKind : uint8_t {
        Tunnel,       // unchanged, spliced once bulky; the end is passed on as a half-close
        RequestBody,  // from the browser through the pieces' body gate
        Response,     // from upstream through the pieces; its end ends the relay
    };
    // One way, from one side to the other. Between events it is only this state and at most
    // one wait of the loop: an idle tunnel holds no buffer and no coroutine frame.
    struct Way {
        Side& from;
        Side& to;
        WayKind kind;
        bool towardsUpstream;
        int pipeRead = -1;
        int pipeWrite = -1;
        size_t pipeCapacity = 0;
        size_t inPipe = 0;          // spliced in, not yet given on
        std::string unsent;         // copied in, not yet given on
        bool endAfterSend = false;  // the response's end: close once `unsent` is given on
        bool running = true;
        Way(Side& source, Side& sink, WayKind what, bool upwards)
            : from(source), to(sink), kind(what), towardsUpstream(upwards) {}
        Way(const Way&) = delete;
        Way& operator=(const Way&) = delete;
        ~Way();
    };

    // Moves the way's bytes until it must wait (it then asks the loop to call it again) or
    // it has ended.
    void pump(Way& way);
    // Gives on what the way holds; false when it must wait for room or the way has ended.
    bool giveOn(Way& way);
    // Sends what it can of a piece in the loop's copy buffer at once and keeps the rest;
    // false when `to` failed.
    bool sendOrKeep(Way& way, const char* bytes, size_t n);
    // One read into the way; false when it must wait or the way has ended.
    bool takeIn(Way& way);
    void waitThen(Way& way, Side& side, asio::posix::descriptor_base::wait_type what);
    // `from` has sent everything: pass the half-close on, or end the relay when the other
    // way is over too.
    void endOfInput(Way& way);
    void wayEnded(Way& way);
    void count(bool towardsUpstream, size_t n);
    // On the loop's thread: closes both sockets, which ends the waits of both ways.
    void closeBoth();

    Side m_client;
    Side m_upstream;
    Way m_toUpstream;
    Way m_toClient;
    std::shared_ptr<Owner> m_owner;
    std::unique_ptr<Pieces> m_pieces;
    int m_waysRunning = 2;
    bool m_closed = false;
};

}  // namespace orq::engine
