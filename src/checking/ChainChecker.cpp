#include "checking/ChainChecker.h"

#include "checking/AddressCountry.h"
#include "checking/CheckCancel.h"
#include "checking/CheckTargets.h"
#include "checking/CheckerScript.h"
#include "checking/JudgeReply.h"
#include "checking/ProxyChecker.h"
#include "core/CountryTable.h"
#include "core/EventLogFormatter.h"
#include "core/ProxyStore.h"
#include "core/Settings.h"
#include "core/Url.h"
#include "engine/net/ByteBuffer.h"
#include "engine/chain/ChainLinks.h"
#include "engine/chain/ChainWalk.h"
#include "engine/EngineContext.h"
#include "engine/net/TunnelSocket.h"

namespace orq::checking {

using engine::TunnelSocket;

namespace {

std::string hopText(const char* mark, const Proxy& link, const std::string& types) {
    return mark + link.host + ":" + std::to_string(link.port) + "(" + types + ")";
}

}  // namespace

bool walkForCheck(TunnelSocket& socket, const std::vector<ProxyPtr>& links, uint16_t clientProtocol,
                  std::string& path, std::vector<ProxyPtr>& marked, std::vector<HopTime>* hops) {
    engine::WalkRules rules;
    rules.connect = [](TunnelSocket& s, const Proxy& link) {
        return boundedConnect(s, link.host, link.port, s.timeoutMs());
    };
    rules.onStep = [&](const engine::WalkStep& step) {
        const ProxyPtr& link = links[step.index];
        if (hops) {
            const int64_t ms = TunnelSocket::nowMs() - step.startedMs;
            hops->push_back(HopTime{link->host, link->port, static_cast<uint32_t>(ms < 0 ? 0 : ms),
                                    !step.reached});
        }
        // The first link is named by the types it speaks, a hop by the protocol it was asked in.
        const std::string types = proxyTypeList(step.first() ? link->types : step.hopType);
        if (step.reached && !step.first()) {
            const ProxyPtr& from = links[step.fromIndex];
            if (from->inUse.exchange(1) == 0) marked.push_back(from);
        }
        path += hopText(step.reached ? "->" : "-X", *link, types);
        return true;
    };
    // A failed hop is not built again: the check goes on as far as the tunnel takes it.
    const engine::WalkResult walked = engine::walkChain(socket, links, clientProtocol, rules);
    return walked.end == engine::WalkEnd::Reached;
}

ChainChecker::ChainChecker(engine::EngineContext& context, const CountryTable& countries)
    : m_context(context), m_settings(context.settings), m_countries(countries) {}

bool ChainChecker::fail(const Chain& chain, const std::string& text) const {
    const EventListener listener = EventListener::of(chain);
    m_context.log.log(kEventError, nullptr, &listener, nullptr, text);
    return false;
}

bool ChainChecker::checkChain(Chain& chain, ChainCheckReport* report, CheckCancel* cancel) const {
    ChainCheckReport local;
    ChainCheckReport& r = report ? *report : local;
    r = ChainCheckReport{};
    if (chain.state.load() != kChainChecking) return false;
    // An aborted check concludes nothing: the chain keeps what it had.
    const uint32_t oldTime = chain.responseTime.load();
    const uint8_t oldAnonymity = chain.anonymity.load();
    auto aborted = [&] {
        chain.responseTime = oldTime;
        chain.anonymity = oldAnonymity;
        r.aborted = true;
        return false;
    };
    if (cancel && cancel->cancelled()) return aborted();
    chain.responseTime = 0;
    chain.anonymity = kAnonUnknown;
    if (!engine::buildActiveLinks(m_context, chain)) {
        r.failure = "NO PROXIES IN CHAIN";
        return fail(chain, "PROXY CHAIN CHECK FAILED. NO PROXIES IN CHAIN.\n");
    }
    std::vector<ProxyPtr> working;
    {
        std::lock_guard lock(chain.mutex);
        working = chain.resolvedLinks;
    }
    const bool endsInWebProxy = working.back()->kind == kKindWeb;
    const int64_t start = TunnelSocket::nowMs();
    if (endsInWebProxy && working.size() == 1) {
        Url webUrl;
        if (!parseUrl(working.back()->webUrl, webUrl)) {
            r.failure = "WRONG WEB PROXY URL";
            return false;
        }
        chain.anonymity = working.back()->anonymity;
        r.ok = true;
        return true;
    }
    if (endsInWebProxy) working.pop_back();

    TunnelSocket socket(&m_settings);
    CancelScope scope(cancel, socket);
    std::string path;
    std::vector<ProxyPtr> marked;
    const bool walked = walkForCheck(socket, working, chain.type, path, marked, &r.hops);
    bool ok = walked;
    uint32_t responseTime = static_cast<uint32_t>(TunnelSocket::nowMs() - start);
    uint8_t anonymity = kAnonHigh;
    std::string location;
    bool hasLocation = false;
    if (ok && chain.type == kTypeHttp) {
        anonymity = kAnonUnknown;
        if (m_settings.useCheckerScript.load()) {
            // The script, or the first judge when no script is set.
            CheckTarget target{m_settings.checkerScriptUrl.get(), {}, true};
            parseScriptUrl(target.url, target.address);
            if (const auto targets = checkTargets(m_settings); !targets.empty())
                target = targets.front();
            const std::string request =
                checkerRequest(m_settings, target.url, target.address.host,
                               target.isScriptUrl && m_settings.checkHttp.load() &&
                                   m_settings.checkerAuthentication.load());
            engine::ByteBuffer reply;
            if (socket.send(request.data(), static_cast<int>(request.size())) <= 0 ||
                receiveScriptReply(socket, reply) <= 0 ||
                reply.view().find("200 OK") == std::string_view::npos) {
                ok = false;
                r.failure = "CHECKER SCRIPT FAILED";
            } else {
                // A judge in the script's place echoes headers in a form of its own: read in
                // the script's form, so one rule judges both.
                const std::string_view text = reply.view();
                const size_t headEnd = text.find("\r\n\r\n");
                JudgeEcho echo;
                const bool judged =
                    text.find(kCheckerMarker) == std::string_view::npos &&
                    headEnd != std::string_view::npos &&
                    readJudgeEcho(text.substr(headEnd + 4), kCheckerUserAgent, echo);
                anonymity =
                    classifyAnonymity(judged ? scriptFormOf(echo) : std::string(text), m_settings);
                Location found;
                const std::string_view code = countryCodeFromReply(text);
                if (judged ? locationOfAddress(firstOriginAddress(echo.origin), m_countries, found)
                           : !code.empty() && m_countries.locationFromNumericCode(code, found)) {
                    location = found.name;
                    hasLocation = true;
                }
            }
        }
    }
    socket.close();
    // The check carries no request: the proxies it passed are not in use once it is over.
    for (const ProxyPtr& proxy : marked) proxy->inUse.store(0);
    if (cancel && cancel->cancelled()) return aborted();
    if (hasLocation) {
        std::lock_guard lock(chain.mutex);
        chain.locationText = location;
    }
    if (!ok) return fail(chain, "PROXY CHAIN CHECK FAILED\npath: " + path);
    chain.responseTime = responseTime;
    chain.anonymity = anonymity;
    r.ok = true;
    const EventListener listener = EventListener::of(chain);
    m_context.log.log(kEventCheck, nullptr, &listener, nullptr, {});
    return true;
}

}  // namespace orq::checking
