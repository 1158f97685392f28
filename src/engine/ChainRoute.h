#pragma once
// The chained route of one request, on the request's thread: takes the chain's working links,
// walks them with the chain settings' failure policy, greets the last proxy, passes on what
// the client sent and starts the relay; a failed walk hands the request to another chain or
// ends it. A SOCKS5 client's request names nothing the walk needs before the last proxy: it
// is read there, while the client's round trip has overlapped the walk. A web proxy at the
// end of the chain is reached through the links before it.

#include <vector>

#include "core/Records.h"

namespace orq::engine {

class RequestThread;
class UpstreamSocket;
struct EngineContext;

// A chain's listener took the request: posted to the request's thread, the route walks the
// chain and relays through it.
void serveThroughChain(RequestThread& request);

class ChainRoute {
public:
    explicit ChainRoute(RequestThread& request);

    // The request's chain listener took it: from its links to the relay, or to its end.
    void run();

private:
    void connectAndRelay(const ChainPtr& chain);
    void webProxyPath(const ChainPtr& chain, std::vector<ProxyPtr> links);
    // Walks the working links and greets the last proxy; false when the chain failed.
    bool connect();
    bool walk();
    // A SOCKS5 client's CONNECT request, read when the last proxy is reached (or the walk
    // failed); false when it cannot be read or names no usable target.
    bool takeTarget();
    // The walk failed: the events, and the hand-over to another chain or the end. A request
    // whose target could not be read is not handed on and ends as such.
    void failed(const ChainPtr& chain, bool targetKnown = true);
    // The chain failed and all requests are to be blocked (see ChainFailover).
    void blockAllRequests();
    // Hands the request to another chain (see ChainFailover); false when it stays.
    bool handOver(const ChainPtr& failedChain);
    // The last proxy of a walk took the connection but never answered: marked and counted as
    // a link that could not be reached, so rotation and failover treat it as a refusal.
    void lastLinkSilent(Proxy& last);

    RequestThread& m_request;
    EngineContext& m_context;
    UpstreamSocket& m_up;
    // The client's SOCKS5 request is still to be read (see run).
    bool m_targetLate = false;
};

}  // namespace orq::engine
