#include "engine/ChainRoute.h"

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "core/Settings.h"
#include "core/UiNotifier.h"
#include "engine/ChainFailover.h"
#include "engine/ClientProtocol.h"
#include "engine/RequestErrors.h"
#include "engine/RequestOwner.h"
#include "engine/RequestThread.h"
#include "engine/WebProxyRewrite.h"
#include "engine/chain/ChainLinks.h"
#include "engine/chain/ChainWalk.h"
#include "engine/http/HeaderEdits.h"
#include "engine/net/ProxyCredentials.h"
#include "engine/net/Resolve.h"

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

}  // namespace

void serveThroughChain(RequestThread& request) {
    request.post([&request] { ChainRoute(request).run(); });
}

ChainRoute::ChainRoute(RequestThread& request)
    : m_request(request), m_context(request.context()), m_up(request.upstreamSocket) {}

void ChainRoute::lastLinkSilent(Proxy& last) {
    m_up.pathText += hopText("-X", last);
    countFailure(m_context.settings, last);
    if (m_request.clearInUseMarks()) m_context.ui.post(ui::InUseMarksChanged{});
}

void ChainRoute::run() {
    RequestOwner* const owner = m_request.listener();
    const ChainPtr chain = owner ? owner->chain() : nullptr;
    if (!chain || m_context.settings.shuttingDown()) {
        m_request.endWithQuit();
        return;
    }
    // The links the chain had when it took the request: a rotation may have stopped it
    // since. A request that came without them (the chain's own port) takes the chain's; a
    // chain being started may not have built them on its own thread yet, and building them
    // is the same either way and happens once.
    std::vector<ProxyPtr> links = std::move(m_request.m_chainLinks);
    m_request.m_chainLinks.clear();
    if (links.empty()) {
        buildActiveLinks(m_context, *chain);
        std::lock_guard lock(chain->mutex);
        links = chain->resolvedLinks;
    }
    const uint8_t p = m_request.protocol();
    // Only the last proxy needs a SOCKS5 client's CONNECT request: the client is greeted
    // first and the chain is walked while the request is on its way (see takeTarget).
    m_targetLate = (p == kProtoSocks5 || p == kProtoSocks5Auth) && !m_request.m_socks5RequestRead &&
                   !links.empty() && links.back()->types != kTypeCgi;
    if (m_request.targetPending) {
        m_request.targetPending = false;
        if (!m_targetLate && !m_request.parseTarget(true)) {
            m_request.fail(request_error::kUnableToResolveTarget);
            return;
        }
    }
    if (links.empty()) {
        m_request.endWithQuit();
        return;
    }
    if (links.back()->types == kTypeCgi) {
        webProxyPath(chain, std::move(links));
        return;
    }
    m_request.m_mode = RequestMode::Chained;
    if (m_targetLate) {
        // A client offering a login is past that step before the walk starts.
        if (!m_request.m_socks5Greeted && !m_request.greetSocks5Client()) {
            m_request.fail(request_error::kUnableToResolveTarget);
            return;
        }
    } else if ((p == kProtoSocks5 || p == kProtoSocks5Auth) && m_request.targetText.empty() &&
               !m_request.parseTarget(true)) {
        // On a chain's own port a SOCKS5 client is greeted here, so what reaches the last
        // proxy is its CONNECT request.
        m_request.fail(request_error::kUnableToResolveTarget);
        return;
    }
    m_request.setWorkingLinks(links);
    connectAndRelay(chain);
}

bool ChainRoute::takeTarget() {
    if (!m_targetLate) return true;
    m_targetLate = false;
    return m_request.parseTarget(true);
}

void ChainRoute::connectAndRelay(const ChainPtr& chain) {
    const size_t pathBefore = m_up.pathText.size();
    if (!connect()) {
        // The client's request is read before the failure is told: its events name the
        // target, and another chain takes the request as it was read. A request that cannot
        // be read goes to no other chain.
        const bool known =
            m_context.settings.shuttingDown() || m_request.m_aborted.load() || takeTarget();
        if (!known) {
            m_up.close();
            // The client hears why its own request failed, not why the hop did.
            m_up.connectError = 0;
        }
        failed(chain, known);
        return;
    }
    if (!takeTarget()) {
        // Nothing went past the last proxy yet: the tunnel is dropped and the request ends
        // as one whose target could not be read ends before any walk.
        m_up.close();
        m_up.connectError = 0;
        m_up.pathText.resize(pathBefore);
        m_request.fail(request_error::kUnableToResolveTarget);
        return;
    }
    const ProxyPtr last = m_up.lastReached;
    const bool socks4Last =
        (m_request.protocol() & last->types) == 0 && (last->types & kTypeSocks4) != 0;
    if (socks4Last && isIPv6Literal(m_request.targetHost)) {
        // A SOCKS4 request has room for an IPv4 address only.
        m_request.fail(request_error::kIPv6ThroughSocks4);
        return;
    }
    if (socks4Last && !isDottedIPv4(m_request.targetHost)) {
        // The name travels in the client's own request, which this proxy cannot read, and
        // looking it up here is what the user asked not to happen.
        m_request.fail(request_error::kNameThroughSocks4);
        return;
    }
    // The last proxy hears its own login, never the client's; a plain HTTP request ends its
    // connection after the response (see applyChainedRequestEdits).
    if (m_request.protocol() == kProtoHttp) {
        applyChainedRequestEdits(m_request.requestBuffer, proxyAuthorizationFor(*last));
    } else if (m_request.protocol() == kProtoHttps) {
        setProxyAuthorization(m_request.requestBuffer, proxyAuthorizationFor(*last));
    }
    if (m_up.sendBuffer(m_request.requestBuffer) != m_request.requestBuffer.length()) {
        m_request.fail(request_error::kUnableToSendRequest);
        return;
    }
    // A last proxy that answers its own protocol (all but plain HTTP, where the answer waits
    // for the site) and stays silent has failed like one that refused the connection.
    if (m_request.protocol() != kProtoHttp && !m_up.waitForReply() && !m_up.cancel.load()) {
        lastLinkSilent(*last);
        failed(chain);
        return;
    }
    m_request.countSent(static_cast<uint32_t>(m_request.requestBuffer.length()));
    m_request.logRequestEvent();
    m_request.startRelay();
}

void ChainRoute::webProxyPath(const ChainPtr& chain, std::vector<ProxyPtr> links) {
    m_request.filterFlags |= kFilterWebProxy;
    // On the chain's own port the request has not been rewritten for the script yet; it
    // must never reach the site without it.
    if (!m_request.webRewritten) {
        if (m_request.protocol() != kProtoHttp ||
            !webProxyRewrite(m_request.requestBuffer, *links.back()) ||
            !m_request.parseTarget(true)) {
            m_request.endWithQuit();
            return;
        }
        m_request.webRewritten = true;
    }
    if (links.size() >= 2) {
        m_request.m_mode = RequestMode::Chained;
        links.pop_back();
        m_request.setWorkingLinks(std::move(links));
        connectAndRelay(chain);
        return;
    }
    // A lone web proxy is reached directly.
    m_request.m_mode = RequestMode::Direct;
    if (m_request.protocol() != kProtoHttp) {
        m_request.endWithQuit();
        return;
    }
    applyDirectModeEdits(m_request.requestBuffer);
    // Reached directly, the script's host is looked up here: there is nobody else to ask.
    m_request.targetAddresses = resolveAddresses(m_request.targetHost, m_request.targetPort);
    if (m_request.targetAddresses.empty()) {
        m_request.fail(request_error::kUnableToResolveTarget);
        return;
    }
    if (!m_request.connectDirect()) {
        m_request.fail(request_error::kUnableToInitializeTunnel);
        return;
    }
    if (m_up.sendBuffer(m_request.requestBuffer) != m_request.requestBuffer.length()) {
        m_request.fail(request_error::kUnableToSendRequest);
        return;
    }
    m_request.requestBuffer.clear();
    m_request.requestBuffer.append(m_request.headerCopy.data(), m_request.headerCopy.length());
    m_request.countSent(static_cast<uint32_t>(m_request.requestBuffer.length()));
    m_request.logRequestEvent();
    m_request.startRelay();
}

bool ChainRoute::connect() {
    if (m_context.settings.shuttingDown()) return false;
    m_up.clientProtocol = m_request.protocol();
    if (!walk()) return false;
    const ProxyPtr last = m_request.workingLinks().back();
    auto greet = [&](uint8_t method) {
        if (m_up.socks5Greeting(method)) return true;
        if (m_up.timedOut()) lastLinkSilent(*m_up.lastReached);
        return false;
    };
    if (m_request.protocol() == kProtoSocks5) {
        if (!greet(0x00)) return false;
        m_request.countSent(3);
        m_request.countReceived(2);
    } else if (m_request.protocol() == kProtoSocks5Auth) {
        if (!greet(0x02)) return false;
        m_request.countSent(3);
        m_request.countReceived(2);
        if (!m_up.socks5Authenticate(last->login, last->password)) return false;
        m_request.countSent(
            static_cast<uint32_t>(3 + last->login.size() % 256 + last->password.size() % 256));
        m_request.countReceived(2);
    }
    return true;
}

bool ChainRoute::walk() {
    UpstreamSocket& up = m_up;
    const Settings& s = m_context.settings;
    up.close();
    up.lastReached.reset();
    const auto links = m_request.workingLinks();
    const size_t n = links.size();
    if (n == 0) return false;
    const bool stopAfterFail = s.blockRequestsIfChainFailed.load() != 0;
    const bool oneBadFails = s.oneBadProxyFailsChain.load() != 0;
    const bool selectAnother = s.selectAnotherChainIfFailed.load() != 0;
    const bool retries = m_request.m_retriesLeft.load() > 0;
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
        m_request.clearInUseMarks();
        if (v == kAbort) {
            blockAllRequests();
        } else {
            m_context.ui.post(ui::InUseMarksChanged{});
        }
        return false;
    };

    WalkRules rules;
    rules.connect = [](TunnelSocket& socket, const Proxy& link) {
        return socket.connect(link.host, link.port);
    };
    Verdict verdict = kGoOn;
    rules.onStep = [&](const WalkStep& step) {
        Proxy& to = *links[step.index];
        if (step.reached) {
            to.inUse = 1;
            up.pathText += hopText("->", to);
            return true;
        }
        up.pathText += hopText("-X", to);
        ++failures;
        // A first link that cannot be connected is its own fault; a hop that fails is the
        // fault of the proxy asked to make it.
        countFailure(s, step.first() ? to : *links[step.fromIndex]);
        verdict = linkFailureRule();
        return verdict == kGoOn;
    };
    rules.rebuildAfterFailedHop = true;

    const WalkResult walked = walkChain(up, links, up.clientProtocol, rules);
    switch (walked.end) {
        case WalkEnd::Stopped:
            return stop(verdict);
        case WalkEnd::RebuildFailed:
            return stop(kGiveUp);
        case WalkEnd::NoHopType:
            return false;
        case WalkEnd::NoneReached:
            if (const Verdict v = allFailedRule(); v != kGoOn) return stop(v);
            return false;
        case WalkEnd::Reached:
            break;
    }
    if (const Verdict v = allFailedRule(); v != kGoOn) return stop(v);
    const size_t previous = walked.last;
    up.lastReached = links[previous];
    if ((m_request.protocol() & links[previous]->types) == 0) {
        if (stopAfterFail && (!selectAnother || !retries)) return stop(kAbort);
        if (selectAnother && retries) return stop(kGiveUp);
    }
    m_context.ui.post(ui::InUseMarksChanged{});
    return true;
}

void ChainRoute::blockAllRequests() {
    RequestOwner* const owner = m_request.listener();
    const ChainPtr chain = owner ? owner->chain() : nullptr;
    if (m_context.failover && chain) {
        m_context.failover->blockAllRequests(*chain);
    } else {
        m_context.ui.post(ui::BlockAllRequests{});
    }
}

bool ChainRoute::handOver(const ChainPtr& failedChain) {
    return m_context.failover &&
           m_context.failover->handToAnotherChain(failedChain, m_request.shared_from_this());
}

void ChainRoute::failed(const ChainPtr& chain, bool targetKnown) {
    const Settings& s = m_context.settings;
    m_request.logError(request_error::kUnableToInitializeTunnel);
    const bool another = s.selectAnotherChainIfFailed.load() && m_request.m_retriesLeft.load() > 0;
    auto end = [&] {
        if (targetKnown) {
            m_request.endWithQuit();
        } else {
            m_request.fail(request_error::kUnableToResolveTarget);
        }
    };
    if (s.blockRequestsIfChainFailed.load()) {
        m_request.logError(request_error::kChainStoppedAfterFail);
        if (another) {
            if (targetKnown && handOver(chain)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(800));
                return;
            }
        } else {
            blockAllRequests();
        }
        end();
        return;
    }
    if (another && targetKnown && handOver(chain)) return;
    end();
}

}  // namespace orq::engine
