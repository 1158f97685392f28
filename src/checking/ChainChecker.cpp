#include "checking/ChainChecker.h"

#include <algorithm>
#include <ctime>

#include "checking/AddressCountry.h"
#include "checking/ChainFetch.h"
#include "checking/CheckCancel.h"
#include "checking/CheckTargets.h"
#include "checking/CheckToken.h"
#include "checking/CheckerScript.h"
#include "checking/JudgeReply.h"
#include "checking/ProxyChecker.h"
#include "core/CountryTable.h"
#include "core/EventLogFormatter.h"
#include "core/ProxyStore.h"
#include "core/Settings.h"
#include "core/Url.h"
#include "engine/EngineContext.h"
#include "engine/chain/ChainLinks.h"
#include "engine/chain/ChainWalk.h"
#include "engine/net/ByteBuffer.h"
#include "engine/net/TunnelSocket.h"

namespace orq::checking {

using engine::TunnelSocket;

namespace {

std::string hopText(const char* mark, const Proxy& link, const std::string& types) {
    return mark + link.host + ":" + std::to_string(link.port) + "(" + types + ")";
}

}  // namespace

bool walkForCheck(TunnelSocket& socket, const std::vector<ProxyPtr>& links, uint16_t clientProtocol,
                  std::string& path, std::vector<ProxyPtr>& marked, std::vector<HopTime>* hops,
                  size_t* lastReached) {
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
    if (lastReached) *lastReached = walked.last;
    return walked.end == engine::WalkEnd::Reached;
}

ChainChecker::ChainChecker(engine::EngineContext& context, const CountryTable& countries,
                           ChainHealthBook* health)
    : m_context(context),
      m_settings(context.settings),
      m_countries(countries),
      m_health(health),
      m_options([&settings = context.settings] { return chainTestOptionsOf(settings); }) {}

bool ChainChecker::fail(const Chain& chain, const std::string& text) const {
    const EventListener listener = EventListener::of(chain);
    m_context.log.log(kEventError, nullptr, &listener, nullptr, text);
    return false;
}

CheckTarget ChainChecker::scriptTarget(CheckCancel* cancel) const {
    CheckTarget target{m_settings.checkerScriptUrl.get(), {}, true};
    parseScriptUrl(target.url, target.address);
    if (const auto targets = checkTargets(m_settings); !targets.empty()) target = targets.front();
    fetch::FetchCancel fetchCancel;
    if (cancel) cancel->attachFetch(&fetchCancel);
    const auto answering = answeringTargets({target}, m_settings, &fetchCancel);
    if (cancel) cancel->attachFetch(nullptr);
    // One that does not answer directly is asked through the chain all the same, as before.
    if (!answering.empty()) target.echoesToken = answering.front().echoesToken;
    return target;
}

bool ChainChecker::askScript(TunnelSocket& socket, const CheckTarget& target, uint8_t& anonymity,
                             std::string& location, bool& hasLocation, PageVerdict& verdict) const {
    verdict = PageVerdict::Genuine;
    // A fresh token for every request: a page made for another request shows an older one.
    const std::string token = target.echoesToken ? newCheckToken() : std::string();
    const std::string request = checkerRequest(m_settings, target.url, target.address.host,
                                               target.isScriptUrl && m_settings.checkHttp.load() &&
                                                   m_settings.checkerAuthentication.load(),
                                               token);
    engine::ByteBuffer reply;
    if (socket.send(request.data(), static_cast<int>(request.size())) <= 0 ||
        receiveScriptReply(socket, reply) <= 0 ||
        reply.view().find("200 OK") == std::string_view::npos)
        return false;
    const std::string_view text = reply.view();
    if (!token.empty()) {
        const CheckReply checked = judgeRawReply(text, m_settings, token);
        // Neither the script's page nor a judge's echo: a page of the chain's own, unless it
        // holds our token in a form of its own.
        verdict = checked.http || checked.verdict == PageVerdict::Changed ? checked.verdict
                                                                          : PageVerdict::NoToken;
        if (verdict != PageVerdict::Genuine) return false;
    }
    // A judge in the script's place echoes headers in a form of its own: read in the
    // script's form, so one rule judges both.
    const size_t headEnd = text.find("\r\n\r\n");
    JudgeEcho echo;
    const bool judged = text.find(kCheckerMarker) == std::string_view::npos &&
                        headEnd != std::string_view::npos &&
                        readJudgeEcho(text.substr(headEnd + 4), kCheckerUserAgent, echo);
    anonymity = classifyAnonymity(judged ? scriptFormOf(echo) : std::string(text), m_settings);
    Location found;
    const std::string_view code = countryCodeFromReply(text);
    if (judged ? locationOfAddress(firstOriginAddress(echo.origin), m_countries, found)
               : !code.empty() && m_countries.locationFromNumericCode(code, found)) {
        location = found.name;
        hasLocation = true;
    }
    return true;
}

namespace {

// The finding of a reply that was not made for the check's request; nullptr for any other.
const char* lieText(PageVerdict verdict) {
    switch (verdict) {
        case PageVerdict::NoToken:
            return kChainPageOfItsOwnText;
        case PageVerdict::StaleToken:
            return kChainCachedPageText;
        case PageVerdict::Changed:
            return kChainChangedPageText;
        case PageVerdict::Genuine:
            break;
    }
    return nullptr;
}

}  // namespace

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
        ChainHealth failed;
        failed.checkedAt = static_cast<int64_t>(std::time(nullptr));
        r.health = failed;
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
    const bool asksScript = chain.type == kTypeHttp && m_settings.useCheckerScript.load();
    const CheckTarget target = asksScript ? scriptTarget(cancel) : CheckTarget{};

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
    PageVerdict verdict = PageVerdict::Genuine;
    if (ok && chain.type == kTypeHttp) {
        anonymity = kAnonUnknown;
        if (asksScript && !askScript(socket, target, anonymity, location, hasLocation, verdict)) {
            ok = false;
            r.failure = lieText(verdict) ? lieText(verdict) : "CHECKER SCRIPT FAILED";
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
    ChainHealth health;
    health.checkedAt = static_cast<int64_t>(std::time(nullptr));
    if (!ok) {
        health.path = path;
        r.health = health;
        const char* lie = lieText(verdict);
        const std::string text = lie ? "PROXY CHAIN CHECK FAILED. " + std::string(lie)
                                     : std::string("PROXY CHAIN CHECK FAILED");
        return fail(chain, text + "\npath: " + path);
    }
    chain.responseTime = responseTime;
    chain.anonymity = anonymity;
    r.ok = true;
    const EventListener listener = EventListener::of(chain);
    m_context.log.log(kEventCheck, nullptr, &listener, nullptr, {});
    health.passed = true;
    health.latencyMs = responseTime;
    // What the check's own event does not say has events of its own.
    measureExtras(chain, working, health, cancel);
    if (cancel && cancel->cancelled()) return true;
    if (health.speedMeasured)
        m_context.log.log(kEventCheck, nullptr, &listener, nullptr,
                          "PROXY CHAIN SPEED " + std::to_string(health.speedKiBs) + " KIB/S");
    else if (!health.speedFailure.empty())
        m_context.log.log(kEventError, nullptr, &listener, nullptr,
                          "PROXY CHAIN SPEED TEST FAILED: " + health.speedFailure);
    if (health.site.kind != SiteVerdict::Kind::None)
        m_context.log.log(kEventCheck, nullptr, &listener, nullptr,
                          "TEST SITE " + siteVerdictText(health.site));
    r.health = health;
    return true;
}

void ChainChecker::measureExtras(const Chain& chain, const std::vector<ProxyPtr>& working,
                                 ChainHealth& health, CheckCancel* cancel) const {
    const ChainTestOptions options = m_options ? m_options() : ChainTestOptions{};
    if (options.speedTest() && !(cancel && cancel->cancelled())) {
        const SpeedResult speed =
            measureChainSpeed(m_settings, working, chain.type, options, cancel);
        health.speedMeasured = speed.measured;
        health.speedKiBs = speed.kibPerSecond;
        health.speedFailure = speed.failure;
    }
    if (options.siteTest() && !(cancel && cancel->cancelled()))
        health.site = testSiteThroughChain(m_settings, working, chain.type, options, cancel);
}

ChainHealth ChainChecker::checkRunningChain(const Chain& chain, CheckCancel* cancel) const {
    ChainHealth health;
    health.background = true;
    health.checkedAt = static_cast<int64_t>(std::time(nullptr));
    std::vector<ProxyPtr> working;
    {
        std::lock_guard lock(chain.mutex);
        working = chain.resolvedLinks;
    }
    if (!working.empty() && working.back()->kind == kKindWeb) {
        // A web proxy is a page of its own, not reached as a proxy: the links before it are
        // what can fail.
        working.pop_back();
        if (working.empty()) {
            health.passed = true;
            return health;
        }
    }
    if (working.empty()) return health;
    const bool asksScript = chain.type == kTypeHttp && m_settings.useCheckerScript.load();
    const CheckTarget target = asksScript ? scriptTarget(cancel) : CheckTarget{};
    TunnelSocket socket(&m_settings);
    std::vector<ProxyPtr> marked;
    std::vector<HopTime> hops;
    const int64_t start = TunnelSocket::nowMs();
    bool ok = false;
    {
        CancelScope scope(cancel, socket);
        size_t last = 0;
        ok = walkForCheck(socket, working, chain.type, health.path, marked, &hops, &last);
        health.latencyMs = static_cast<uint32_t>(TunnelSocket::nowMs() - start);
        // A link left out is not the chain the user built: every hop must pass.
        ok =
            ok && std::none_of(hops.begin(), hops.end(), [](const HopTime& h) { return h.failed; });
        // The last proxy is greeted as a request greets it: one that took the connection and
        // hangs fails here.
        const bool walked = ok;
        if (ok && chain.type == kTypeSocks5) ok = socket.socks5Greeting(0x00);
        if (ok && chain.type == kTypeSocks5Auth)
            ok = socket.socks5Greeting(0x02) &&
                 socket.socks5Authenticate(working[last]->login, working[last]->password);
        if (walked && !ok) health.path += " NO ANSWER FROM THE LAST PROXY";
        uint8_t anonymity = kAnonUnknown;
        std::string location;
        bool hasLocation = false;
        if (ok && asksScript) {
            PageVerdict verdict = PageVerdict::Genuine;
            ok = askScript(socket, target, anonymity, location, hasLocation, verdict);
            const char* lie = lieText(verdict);
            if (!ok) health.path += " " + std::string(lie ? lie : "CHECKER SCRIPT FAILED");
        }
        socket.close();
    }
    for (const ProxyPtr& proxy : marked) proxy->inUse.store(0);
    if (!ok || (cancel && cancel->cancelled())) return health;
    health.passed = true;
    health.path.clear();
    measureExtras(chain, working, health, cancel);
    return health;
}

}  // namespace orq::checking
