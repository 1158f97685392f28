#pragma once
// One browser connection: its own thread reads the first bytes, recognises the client
// protocol, lets its listener decide the route and connects (directly or through a chain);
// then a relay loop carries the bytes both ways (TunnelRelay) and the thread ends.

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/EventLogFormatter.h"
#include "engine/ClientAdmission.h"
#include "engine/ClientReply.h"
#include "engine/EngineContext.h"
#include "engine/UpstreamSocket.h"
#include "engine/net/ByteBuffer.h"
#include "engine/net/Event.h"
#include "engine/net/SocketAddress.h"
#include "engine/net/ThreadLoop.h"
#include "engine/net/TunnelRelay.h"
#include "routing/RuleSet.h"

namespace orq::engine {

class RequestOwner;
struct ParsedTarget;

// Where a request stands: waiting for its route, sent through a chain, or sent direct
// (the traffic counts only count the last two).
enum class RequestMode : uint8_t { Pending, Chained, Direct };

class RequestThread : public ThreadLoop,
                      public TunnelRelay::Owner,
                      public std::enable_shared_from_this<RequestThread> {
public:
    // Relayed pieces are read in buffers of this size.
    static constexpr int kRelayBufferBytes = 64 * 1024;
    static constexpr int kSmallBufferBytes = 512;
    // The most a client's first message may take: an HTTP head, a SOCKS4 user id or name.
    static constexpr size_t kMaxRequestHeadBytes = 256 * 1024;

    // A connection accepted non-blocking, with the peer address accept() gave.
    RequestThread(EngineContext& context, int acceptedFd, const SocketAddress& peer);
    ~RequestThread() override;

    // The listener that owns the request; it changes when the request moves to a chain.
    void setListener(RequestOwner* l) { m_listener.store(l); }
    RequestOwner* listener() const { return m_listener.load(); }

    // The named calls other threads make; each is posted and runs on this request's thread.
    // The main listener found no running chain for the request: it goes to its target directly.
    // (A chain's listener that takes the request calls serveThroughChain, see ChainRoute.h.)
    void serveDirectly();
    // Any thread: cancels blocking calls of both sockets, then closes both and ends.
    void abort();

    // Read by the listeners from their threads.
    uint8_t protocol() const { return m_protocol.load(); }
    RequestMode mode() const { return m_mode.load(); }

    // The main listener hands the request to a chain (server thread; the request's own thread
    // waits for the call that follows). The target is parsed on the request's thread once
    // the chain has it, so a slow client or a slow name lookup never holds up the server.
    // `links`: the chain's links as the dispatch found them (see ChainChoice).
    void prepareForChain(uint8_t chainType, uint32_t attempts, std::vector<ProxyPtr> links);
    // Rewrites the request for the web proxy that ends its chain; false when it cannot be.
    bool rewriteForWebProxy(const Proxy& webProxy);
    // A failed chain hands the request on (on the request's thread): pending again, and one
    // attempt fewer left. `links`: those of the chain it goes to, when known.
    void beginHandOver(std::vector<ProxyPtr> links = {}) {
        m_mode = RequestMode::Pending;
        m_chainLinks = std::move(links);
    }
    void useOneAttempt();

    // Counted as they are relayed (the request's thread, or the relay loop's for a tunnel).
    void countSent(uint32_t n) override;
    void countReceived(uint32_t n) override;
    // A response was too large to hold for the filter and went on unfiltered.
    void responseNotFiltered();
    // The tunnel's relay loop closed both sockets: the request is over (relay loop's thread).
    void relayEnded() override;
    // Clears the in-use marks of the working links; true when there were any. Any thread.
    bool clearInUseMarks();
    // The upstream socket's working links, replaced and read under a lock: the listener
    // clears their marks from its own thread.
    void setWorkingLinks(std::vector<ProxyPtr> links);
    std::vector<ProxyPtr> workingLinks() const;

    // The target as the routing rules look at it, read from the client's message on the
    // request's thread (a SOCKS5 client is greeted and its request read now, which it would be
    // anyway); a name is looked up only with `resolve`. False when no target can be read: the
    // route is then chosen as without rules and fails as it would.
    bool readRuleTarget(routing::RuleTarget& out, bool resolve);
    // The rule that chose the request's route, named by its REQUEST event.
    void setRoutingRule(std::string text) { m_routingRule = std::move(text); }
    // The rule refuses the request: BLOCKED BY RULE, and the client hears it in its protocol.
    void refuseByRule(const std::string& ruleText);

    EventRequest eventRequest() const;
    void logError(const std::string& text);
    // Keeps the text of an ERROR event about this request: the client is told of the last one
    // when the request ends before its tunnel stands. Any thread.
    void noteFailure(const std::string& text) const;

    EngineContext& context() { return m_context; }
    // Set once the request's thread has closed both sides.
    const std::shared_ptr<Event>& finished() const { return m_finished; }

protected:
    bool beforeLoop() override;
    void afterLoop() override;

private:
    // The chained route works on the request's state from the request's thread.
    friend class ChainRoute;

    // The client's address, as accept() gave it.
    SocketAddress m_peer;

    // Sets target text, host (resolved to dotted text) and port; false on any failure.
    // For SOCKS5 it answers the client's greeting and reads its CONNECT request. A chained
    // request keeps a target name unresolved when names are resolved through the chain.
    bool parseTarget(bool chained = false);
    // The request in the traffic counters: begun with its relay, ended with its end.
    void countRelayBegun();
    void countRelayEnded();
    // The target of the client's message, not resolved; false when it cannot be read.
    bool readTarget(ParsedTarget& t);
    // A browser asks the agent itself for its proxy auto-config file: it is answered here.
    void answerPacFileRequest();
    bool connectDirect();
    // Reads the client's first message whole; false when the request ended.
    bool readFirstMessage();
    // Moves the client's next message into `into`: what was read ahead first, then more until
    // lengthOf says how long the message is (> 0; 0: incomplete; -1: malformed) and that many
    // bytes are in. Bytes behind it stay in clientAhead. Returns that length, -1, or 0 when the
    // client closed or the time ran out first.
    int readClientMessage(ByteBuffer& into, int64_t deadlineMs,
                          const std::function<int(std::string_view)>& lengthOf);
    bool answerSocks5Greeting();
    // Answers the client's SOCKS5 greeting (and its login step); called once.
    bool greetSocks5Client();
    // Answers the greeting (once) and reads the client's SOCKS5 request into socksBuffer.
    bool readSocks5Request();
    // The request ends before its tunnel stands: the client hears why in its own protocol.
    void tellClientOfFailure();
    void setFailureDetail(FailureCause cause, int httpStatus = 0, uint8_t socks5Code = 0);
    void logRequestEvent();
    void directMode();
    // Hands both sockets to a relay loop; the request's thread ends.
    void startRelay();
    void fail(const std::string& text);
    void endWithQuit();

    EngineContext& m_context;
    std::atomic<RequestOwner*> m_listener{nullptr};
    std::atomic<bool> m_aborted{false};

    TunnelSocket clientSocket;
    std::string clientAddress;
    uint32_t clientPort = 0;
    UpstreamSocket upstreamSocket;
    ByteBuffer requestBuffer;
    ByteBuffer headerCopy;
    std::atomic<uint8_t> m_protocol{0};
    // The protocol recognised from the first bytes; a hand-over to a chain may change
    // the protocol (48 becomes the chain's type) but the client is greeted by what it offered.
    uint8_t clientProtocol = 0;
    std::atomic<RequestMode> m_mode{RequestMode::Pending};
    uint8_t filterFlags = 0;
    std::string targetText;
    std::string m_routingRule;
    std::string urlHost;
    std::string targetHost;
    uint32_t targetPort = 0;
    // What the target's name resolved to, for a direct connection: every address is tried.
    std::vector<SocketAddress> targetAddresses;
    std::atomic<uint32_t> m_retriesLeft{0};
    // The links of the chain the request was handed to, as they were then; empty: the chain's
    // own are taken when its route starts.
    std::vector<ProxyPtr> m_chainLinks;
    // Set once the request has been rewritten for the web proxy ending its chain.
    bool webRewritten = false;
    // Set by the main listener's hand-over: the target is parsed on this thread when the
    // chain takes the request.
    bool targetPending = false;
    ByteBuffer socksBuffer;
    // What the client sent behind its current message (optimistic clients send their first
    // data at once): given on once the tunnel stands.
    ByteBuffer clientAhead;
    std::shared_ptr<Event> m_finished = std::make_shared<Event>();

    // Set once the connection has been handed to a relay loop: the request's thread has
    // ended and the relay ends the request. Read by abort() from any thread.
    std::shared_ptr<TunnelRelay> m_relay;
    mutable std::mutex m_relayMutex;
    // The request in the traffic counters, from its relay's beginning to its end.
    bool m_relayCounted = false;
    RequestOwner* m_relayListener = nullptr;
    // The client has been answered (tunnel reply sent, or relaying begun): no failure reply.
    bool m_answered = false;
    bool m_socks5Greeted = false;
    bool m_socks5RequestRead = false;
    mutable std::mutex m_linksMutex;
    mutable std::mutex m_failureMutex;
    mutable RequestFailure m_failure;
};

// Index of a client protocol's traffic row; -1 for none.
int trafficRowOf(uint8_t protocol, bool sent);

}  // namespace orq::engine
