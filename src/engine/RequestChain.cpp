// The chained mode of a request: the walk through the chain's proxies, one hop at a time,
// with the chain settings' failure policy, and the greeting of the last proxy.

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "core/Messages.h"
#include "core/Settings.h"
#include "core/UiNotifier.h"
#include "engine/ChainSelection.h"
#include "engine/ChainThread.h"
#include "engine/ClientProtocol.h"
#include "engine/HeaderEdits.h"
#include "engine/HopType.h"
#include "engine/RequestThread.h"
#include "engine/Resolve.h"
#include "engine/WebProxyRewrite.h"

namespace orq::engine {

namespace {

std::string hopText(const char* mark, const Proxy& p) {
    char port[16];
    std::snprintf(port, sizeof port, ":%u", p.port);
    return mark + p.host + port;
}

void countFailure(const Settings& s, Proxy& proxy) {
    if (!s.markProxyBadAfterFailures.load()) return;
    const uint16_t failures = ++proxy.failureCount;
    if (failures >= s.failuresBeforeBad.load()) proxy.state = kProxyBad;
}

// The last proxy of a walk took the connection but never answered: marked and counted as a
// link that could not be reached, so rotation and failover treat it as they treat a refusal.
void lastLinkSilent(RequestThread& request, Proxy& last) {
    request.upstreamSocket.pathText += hopText("-X", last);
    countFailure(request.context().settings, last);
    if (request.clearInUseMarks()) request.context().ui.post(ui::InUseMarksChanged{});
}

}  // namespace

void RequestThread::tunnelThroughChain() {
    auto* chainListen = dynamic_cast<ChainListener*>(listener());
    if (!chainListen || m_context.settings.shuttingDown()) {
        endWithQuit();
        return;
    }
    if (targetPending) {
        targetPending = false;
        if (!parseTarget(true)) {
            fail("UNABLE TO RESOLVE TARGET.");
            return;
        }
    }
    const ChainPtr chain = chainListen->chain();
    // A chain that rotation has just started may not have built its links on its own thread
    // yet; building them is the same either way and happens once.
    buildActiveLinks(m_context, *chain);
    std::vector<ProxyPtr> links;
    {
        std::lock_guard lock(chain->mutex);
        links = chain->resolvedLinks;
    }
    if (links.empty()) {
        endWithQuit();
        return;
    }
    if (links.back()->types == kTypeCgi) {
        webProxyPath(chain, std::move(links));
        return;
    }
    mode = kModeChained;
    // On a chain's own port a SOCKS5 client is greeted here, so what reaches the last proxy
    // is its CONNECT request.
    const uint8_t p = protocol.load();
    if ((p == kProtoSocks5 || p == kProtoSocks5Auth) && targetText.empty() && !parseTarget(true)) {
        fail("UNABLE TO RESOLVE TARGET.");
        return;
    }
    setWorkingLinks(links);
    connectChainAndRelay(chain);
}

void RequestThread::connectChainAndRelay(const ChainPtr& chain) {
    if (!chainConnect()) {
        chainFailed(chain);
        return;
    }
    const ProxyPtr last = upstreamSocket.lastReached;
    if (!isDottedIPv4(targetHost) && (protocol.load() & last->types) == 0 &&
        (last->types & kTypeSocks4) != 0) {
        // The name travels in the client's own request, which this proxy cannot read, and
        // looking it up here is what the user asked not to happen.
        fail("UNABLE TO RESOLVE TARGET THROUGH THE CHAIN. SOCKS4 PROXY TAKES ADDRESSES ONLY.");
        return;
    }
    if (upstreamSocket.sendBuffer(requestBuffer) != requestBuffer.length()) {
        fail("UNABLE TO SEND REQUEST.");
        return;
    }
    // A last proxy that answers its own protocol (all but plain HTTP, where the answer waits
    // for the site) and stays silent has failed like one that refused the connection.
    if (protocol.load() != kProtoHttp && !upstreamSocket.waitForReply() &&
        !upstreamSocket.cancel.load()) {
        lastLinkSilent(*this, *last);
        chainFailed(chain);
        return;
    }
    countSent(static_cast<uint32_t>(requestBuffer.length()));
    logRequestEvent();
    startRelay();
}

void RequestThread::webProxyPath(const ChainPtr& chain, std::vector<ProxyPtr> links) {
    filterFlags |= kFilterWebProxy;
    // On the chain's own port the request has not been rewritten for the script yet; it
    // must never reach the site without it.
    if (!webRewritten) {
        if (protocol != kProtoHttp || !webProxyRewrite(requestBuffer, *links.back()) ||
            !parseTarget(true)) {
            endWithQuit();
            return;
        }
        webRewritten = true;
    }
    if (links.size() >= 2) {
        mode = kModeChained;
        links.pop_back();
        setWorkingLinks(std::move(links));
        connectChainAndRelay(chain);
        return;
    }
    // A lone web proxy is reached directly.
    mode = kModeDirect;
    if (protocol != kProtoHttp) {
        endWithQuit();
        return;
    }
    applyDirectModeEdits(requestBuffer);
    // Reached directly, the script's host is looked up here: there is nobody else to ask.
    if (std::string dotted; resolveToDotted(targetHost, dotted)) {
        targetHost = dotted;
    } else {
        fail("UNABLE TO RESOLVE TARGET.");
        return;
    }
    if (!connectDirect()) {
        fail("UNABLE TO INITIALIZE TUNNEL.");
        return;
    }
    if (upstreamSocket.sendBuffer(requestBuffer) != requestBuffer.length()) {
        fail("UNABLE TO SEND REQUEST.");
        return;
    }
    requestBuffer.clear();
    requestBuffer.append(headerCopy.data(), headerCopy.length());
    countSent(static_cast<uint32_t>(requestBuffer.length()));
    logRequestEvent();
    startRelay();
}

bool RequestThread::chainConnect() {
    if (m_context.settings.shuttingDown()) return false;
    upstreamSocket.clientProtocol = protocol;
    if (!walk()) return false;
    const ProxyPtr last = workingLinks().back();
    auto greet = [&](uint8_t method) {
        if (upstreamSocket.socks5Greeting(method)) return true;
        if (upstreamSocket.timedOut()) lastLinkSilent(*this, *upstreamSocket.lastReached);
        return false;
    };
    if (protocol == kProtoSocks5) {
        if (!greet(0x00)) return false;
        countSent(3);
        countReceived(2);
    } else if (protocol == kProtoSocks5Auth) {
        if (!greet(0x02)) return false;
        countSent(3);
        countReceived(2);
        if (!upstreamSocket.socks5Authenticate(last->login, last->password)) return false;
        countSent(
            static_cast<uint32_t>(3 + last->login.size() % 256 + last->password.size() % 256));
        countReceived(2);
    }
    return true;
}

bool RequestThread::walk() {
    UpstreamSocket& up = upstreamSocket;
    const Settings& s = m_context.settings;
    up.close();
    up.lastReached.reset();
    const auto links = workingLinks();
    const size_t n = links.size();
    if (n == 0) return false;
    const bool stopAfterFail = s.blockRequestsIfChainFailed.load() != 0;
    const bool oneBadFails = s.oneBadProxyFailsChain.load() != 0;
    const bool selectAnother = s.selectAnotherChainIfFailed.load() != 0;
    const bool retries = retriesLeft.load() > 0;
    size_t failures = 0;
    enum Verdict { kGoOn, kGiveUp, kAbort };
    auto linkFailureRule = [&] {
        if (!stopAfterFail) return kGoOn;
        if (!oneBadFails && n > 1) return kGoOn;
        return (selectAnother && retries) ? kGiveUp : kAbort;
    };
    auto allFailedRule = [&] {
        if (failures != n || !stopAfterFail) return kGoOn;
        return (selectAnother && retries) ? kGiveUp : kAbort;
    };
    auto stop = [&](Verdict v) {
        clearInUseMarks();
        if (v == kAbort) {
            // Posted, not sent: the user interface may itself be waiting for this thread.
            m_context.ui.post(ui::BlockAllRequests{});
        } else {
            m_context.ui.post(ui::InUseMarksChanged{});
        }
        return false;
    };

    // The links reached so far, in path order.
    std::vector<size_t> reached;
    // A proxy that failed to reach the next link ends the connection (SOCKS and HTTP proxies
    // do), so the tunnel up to the last link reached is built again before going on.
    auto rebuild = [&] {
        up.close();
        if (!up.connect(links[reached[0]]->host, links[reached[0]]->port)) return false;
        for (size_t k = 1; k < reached.size(); ++k) {
            const Proxy& from = *links[reached[k - 1]];
            const Proxy& to = *links[reached[k]];
            if (!up.hopHandshake(to.host, to.port, hopTypeFor(from.types, up.clientProtocol),
                                 from.login, from.password)) {
                return false;
            }
        }
        return true;
    };

    size_t previous = n;
    for (size_t i = 0; i < n; ++i) {
        Proxy& link = *links[i];
        if (link.state.load() != kProxyGood) continue;
        if (up.connect(link.host, link.port)) {
            link.inUse = 1;
            up.pathText += hopText("->", link);
            previous = i;
            reached.push_back(i);
            break;
        }
        up.pathText += hopText("-X", link);
        ++failures;
        countFailure(s, link);
        if (const Verdict v = linkFailureRule(); v != kGoOn) return stop(v);
    }
    if (const Verdict v = allFailedRule(); v != kGoOn) return stop(v);
    if (previous == n) return false;

    for (size_t next = previous + 1; next < n; ++next) {
        Proxy& from = *links[previous];
        Proxy& to = *links[next];
        const uint16_t type = hopTypeFor(from.types, up.clientProtocol);
        if (type == 0) return false;
        if (up.hopHandshake(to.host, to.port, type, from.login, from.password)) {
            to.inUse = 1;
            up.pathText += hopText("->", to);
            previous = next;
            reached.push_back(next);
            continue;
        }
        up.pathText += hopText("-X", to);
        ++failures;
        countFailure(s, from);
        if (const Verdict v = linkFailureRule(); v != kGoOn) return stop(v);
        if (!rebuild()) return stop(kGiveUp);
    }
    if (const Verdict v = allFailedRule(); v != kGoOn) return stop(v);
    up.lastReached = links[previous];
    if ((protocol.load() & links[previous]->types) == 0) {
        if (stopAfterFail && (!selectAnother || !retries)) return stop(kAbort);
        if (selectAnother && retries) return stop(kGiveUp);
    }
    m_context.ui.post(ui::InUseMarksChanged{});
    return true;
}

void RequestThread::chainFailed(const ChainPtr& chain) {
    const Settings& s = m_context.settings;
    logError("UNABLE TO INITIALIZE TUNNEL.");
    const bool another = s.selectAnotherChainIfFailed.load() && retriesLeft.load() > 0;
    if (s.blockRequestsIfChainFailed.load()) {
        logError("PROXY CHAIN STOPPED AFTER FAIL.");
        if (another) {
            if (handToAnotherChain(m_context, chain, shared_from_this())) {
                std::this_thread::sleep_for(std::chrono::milliseconds(800));
                return;
            }
        } else {
            m_context.ui.post(ui::BlockAllRequests{});
        }
        endWithQuit();
        return;
    }
    if (another && handToAnotherChain(m_context, chain, shared_from_this())) return;
    endWithQuit();
}

}  // namespace orq::engine
