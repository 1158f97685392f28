#include "checking/ChainFetch.h"

#include <algorithm>

#include "checking/ChainChecker.h"
#include "checking/ChainTestOptions.h"
#include "checking/CheckCancel.h"
#include "core/Protocols.h"
#include "core/Settings.h"
#include "engine/net/TunnelSocket.h"

namespace orq::checking {

namespace {

// The largest page the test site's text is looked for in.
constexpr size_t kMaxSitePage = 1u << 20;
// A page that keeps coming is cut off here, well after any site has answered.
constexpr int kSiteTimeoutMs = 30000;

fetch::FetchProxy::Kind proxyKindFor(uint8_t chainType) {
    using Kind = fetch::FetchProxy::Kind;
    switch (chainType) {
        case kTypeSocks4:
            return Kind::Socks4;
        case kTypeSocks4a:
            return Kind::Socks4a;
        case kTypeSocks5:
        case kTypeSocks5Auth:
            return Kind::Socks5;
        default:
            return Kind::Http;
    }
}

// Clears the in-use marks the walk set once the download is over: no request holds them.
struct MarksCleared {
    std::vector<ProxyPtr> marked;
    ~MarksCleared() {
        for (const ProxyPtr& p : marked) p->inUse.store(0);
    }
};

std::vector<std::string> pageHeaders(const Settings& settings) {
    std::vector<std::string> headers;
    const std::string agent = settings.effectiveUserAgent.get();
    if (!agent.empty()) headers.push_back("User-Agent: " + agent);
    return headers;
}

}  // namespace

fetch::FetchResult fetchThroughChain(const Settings& settings, const std::vector<ProxyPtr>& links,
                                     uint8_t chainType, fetch::FetchRequest request,
                                     CheckCancel* cancel) {
    fetch::FetchResult failed;
    failed.failure = fetch::FetchFailure::ConnectionFailed;
    if (links.empty()) return failed;
    engine::TunnelSocket socket(&settings);
    MarksCleared marks;
    std::string path;
    size_t last = 0;
    {
        CancelScope scope(cancel, socket);
        if (!walkForCheck(socket, links, chainType, path, marks.marked, nullptr, &last)) {
            socket.close();
            return failed;
        }
    }
    const Proxy& exit = *links[last];
    request.proxy.kind = proxyKindFor(chainType);
    request.proxy.host = exit.host;
    request.proxy.port = exit.port;
    // A SOCKS5 chain's exit gets no login: the chain's type says it takes none.
    if (chainType != kTypeSocks5) {
        request.proxy.login = exit.login;
        request.proxy.password = exit.password;
    }
    request.proxy.alwaysConnect = chainType == kTypeHttps;
    request.connectTimeoutMs = socket.timeoutMs();
    request.maxRedirects = 0;  // the tunnel is one connection
    request.caFile = settings.caFile.get();
    request.connectedSocket = socket.detach();
    fetch::FetchCancel fetchCancel;
    if (cancel) cancel->attachFetch(&fetchCancel);
    fetch::FetchResult result = fetch::fetchPage(request, &fetchCancel);
    if (cancel) cancel->attachFetch(nullptr);
    return result;
}

SpeedResult measureChainSpeed(const Settings& settings, const std::vector<ProxyPtr>& links,
                              uint8_t chainType, const ChainTestOptions& options,
                              CheckCancel* cancel) {
    SpeedResult speed;
    fetch::FetchRequest request;
    request.url = options.speedTestUrl;
    request.headers = pageHeaders(settings);
    // Bytes as they travel: a compressed page would count the bytes unpacked.
    request.headers.push_back("Accept-Encoding: identity");
    request.maxBytes = options.speedTestMaxBytes;
    request.totalTimeoutMs = int(options.speedTestMaxSeconds * 1000);
    request.stallTimeoutMs = std::max(int(settings.chainTimeout.load()) * 1000, 1000);
    const fetch::FetchResult result =
        fetchThroughChain(settings, links, chainType, std::move(request), cancel);
    if (!result.ok()) {
        speed.failure = fetch::failureText(result);
        return speed;
    }
    if (result.status < 200 || result.status >= 300) {
        speed.failure = "HTTP " + std::to_string(result.status);
        return speed;
    }
    speed.bytes = result.body.size();
    if (speed.bytes == 0) {
        speed.failure = "NO DATA";
        return speed;
    }
    // From the request on: the walk and the last proxy's handshake are the latency's.
    const uint32_t ms =
        std::max<uint32_t>(result.totalMs - std::min(result.connectMs, result.totalMs), 1);
    speed.measured = true;
    speed.kibPerSecond =
        static_cast<uint32_t>(std::max<uint64_t>(speed.bytes * 1000 / 1024 / ms, 1));
    return speed;
}

SiteVerdict testSiteThroughChain(const Settings& settings, const std::vector<ProxyPtr>& links,
                                 uint8_t chainType, const ChainTestOptions& options,
                                 CheckCancel* cancel) {
    fetch::FetchRequest request;
    request.url = options.testSiteUrl;
    request.headers = pageHeaders(settings);
    request.maxBytes = kMaxSitePage;
    request.totalTimeoutMs = kSiteTimeoutMs;
    request.stallTimeoutMs = std::max(int(settings.chainTimeout.load()) * 1000, 1000);
    const fetch::FetchResult result =
        fetchThroughChain(settings, links, chainType, std::move(request), cancel);
    return judgeSite(result, options.testSiteText);
}

}  // namespace orq::checking
