#include "checking/ProxyChecker.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <future>
#include <memory>

#include "checking/AddressCountry.h"
#include "checking/CheckToken.h"
#include "checking/SiteVerdict.h"
#include "checking/ThroughputProbe.h"
#include "core/CountryTable.h"
#include "core/EventLogFormatter.h"
#include "core/Protocols.h"
#include "core/ProxyFactsStore.h"
#include "core/Settings.h"
#include "engine/net/ByteBuffer.h"
#include "engine/net/TunnelSocket.h"
#include "fetch/WebFetch.h"

namespace orq::checking {

using engine::TunnelSocket;

bool boundedConnect(TunnelSocket& socket, const std::string& host, uint32_t port, int timeoutMs) {
    if (port != 0 && socket.connect(host, port, timeoutMs)) return true;
    socket.close();
    return false;
}

ProxyChecker::ProxyChecker(const Settings& settings, const CountryTable& countries,
                           EventLogFormatter* log)
    : m_settings(settings), m_countries(countries), m_log(log) {}

bool ProxyChecker::connectForCheck(const Proxy& proxy, TunnelSocket& socket,
                                   uint32_t& timeTaken) const {
    socket.checking = true;
    int64_t start = 0;
    if (m_settings.useProxyTunnel.load()) {
        if (!socket.connect(m_settings.tunnelHost.get(), m_settings.tunnelPort.load())) {
            socket.close();
            return false;
        }
        start = TunnelSocket::nowMs();
        if (!socket.hopHandshake(proxy.host, proxy.port, m_settings.tunnelType.load(),
                                 m_settings.tunnelLogin.get(), m_settings.tunnelPassword.get())) {
            socket.close();
            return false;
        }
    } else {
        start = TunnelSocket::nowMs();
        if (!boundedConnect(socket, proxy.host, proxy.port, socket.timeoutMs())) return false;
    }
    timeTaken = static_cast<uint32_t>(TunnelSocket::nowMs() - start) + 1;
    return true;
}

void ProxyChecker::takeLocation(Proxy& proxy, const CheckReply& reply) const {
    Location location;
    if (!reply.countryCode.empty()) {
        if (!m_countries.locationFromNumericCode(reply.countryCode, location)) return;
    } else if (reply.http && !reply.origin.empty()) {
        // A judge names the address, not the country: the local database tells where it is.
        if (!locationOfAddress(reply.origin, m_countries, location)) return;
    } else {
        return;
    }
    // The list may be drawing this proxy right now: texts that stay the same (a re-check)
    // are not rewritten.
    if (proxy.locationCode2 != location.code2) proxy.locationCode2 = location.code2;
    if (proxy.locationCode3 != location.code3) proxy.locationCode3 = location.code3;
    if (proxy.locationName != location.name) proxy.locationName = location.name;
}

namespace {

// The probes of one proxy, each on a thread and a connection of its own. The check's own
// socket is the one the run cancels: its flag is passed on to every probe while they run.
class ProbeSet {
public:
    using Run = std::function<ProxyChecker::Probe(TunnelSocket&, fetch::FetchCancel&)>;

    ProbeSet(const Settings& settings, TunnelSocket& parent)
        : m_settings(settings), m_parent(parent) {}
    ~ProbeSet() {
        // Probes whose answer no longer counts stop at once.
        cancelAll();
        for (size_t i = 0; i < m_slots.size(); ++i) result(i);
    }
    ProbeSet(const ProbeSet&) = delete;
    ProbeSet& operator=(const ProbeSet&) = delete;

    // The index of the probe's result.
    size_t start(Run run) {
        auto slot = std::make_unique<Slot>(&m_settings);
        slot->socket.checking = true;
        Slot* s = slot.get();
        s->result = std::async(std::launch::async,
                               [s, run = std::move(run)] { return run(s->socket, s->cancel); });
        m_slots.push_back(std::move(slot));
        return m_slots.size() - 1;
    }
    // Waits for the probe started as number i.
    const ProxyChecker::Probe& result(size_t i) {
        Slot& slot = *m_slots[i];
        if (slot.result.valid()) {
            while (slot.result.wait_for(std::chrono::milliseconds(50)) !=
                   std::future_status::ready) {
                if (m_parent.cancel.load()) cancelAll();
            }
            slot.probe = slot.result.get();
            slot.socket.close();
        }
        return slot.probe;
    }
    void cancelAll() {
        for (auto& slot : m_slots) {
            slot->socket.cancel.store(1);
            slot->cancel.cancel();
        }
    }

private:
    struct Slot {
        explicit Slot(const Settings* settings) : socket(settings) {}
        TunnelSocket socket;
        fetch::FetchCancel cancel;
        std::future<ProxyChecker::Probe> result;
        ProxyChecker::Probe probe;
    };

    const Settings& m_settings;
    TunnelSocket& m_parent;
    std::vector<std::unique_ptr<Slot>> m_slots;
};

constexpr size_t kNoProbe = SIZE_MAX;

SiteResult siteResultOf(const SiteVerdict& verdict) {
    switch (verdict.kind) {
        case SiteVerdict::Kind::Ok:
            return SiteResult::Ok;
        case SiteVerdict::Kind::Blocked:
            return SiteResult::Blocked;
        case SiteVerdict::Kind::Captcha:
            return SiteResult::Captcha;
        case SiteVerdict::Kind::NoAnswer:
            return SiteResult::NoAnswer;
        default:
            return SiteResult::Unknown;
    }
}

}  // namespace

void ProxyChecker::logRefusal(const std::string& text) const {
    if (m_log) m_log->log(kEventError, nullptr, nullptr, nullptr, text);
}

ProxyChecker::Probe ProxyChecker::probeHttp(const Proxy& proxy, TunnelSocket& socket,
                                            fetch::FetchCancel& cancel,
                                            const CheckTarget& target) const {
    Probe p;
    if (!connectForCheck(proxy, socket, p.time)) return p;
    p.connected = true;
    fetch::FetchRequest request;
    request.url = target.url;
    // A fresh token for every request: a page made for another request shows an older one.
    const std::string token = newCheckToken();
    request.headers = checkerHeaders(
        m_settings, target.isScriptUrl && m_settings.checkerAuthentication.load() != 0, token);
    // libcurl speaks to the proxy on the connection the check made (directly or through the
    // proxy tunnel); a proxy with a login gets it as Basic proxy credentials.
    request.proxy.kind = fetch::FetchProxy::Kind::Http;
    request.proxy.host = proxy.host;
    request.proxy.port = proxy.port;
    request.proxy.login = proxy.login;
    request.proxy.password = proxy.password;
    request.connectTimeoutMs = socket.timeoutMs();
    request.totalTimeoutMs = socket.timeoutMs();
    request.maxRedirects = 0;
    request.maxBytes = kMaxReply;
    request.caFile = m_settings.caFile.get();
    request.connectedSocket = socket.detach();
    const fetch::FetchResult result = fetch::fetchPage(request, &cancel);
    p.reply = judgeReply(result, m_settings, target.echoesToken ? token : std::string());
    p.found = p.reply.http && p.reply.verdict == PageVerdict::Genuine;
    return p;
}

bool ProxyChecker::check(Proxy& proxy, TunnelSocket& socket) const {
    CheckTarget target;
    // Without a script host no handshake can name a destination: nothing can be found.
    if (!parseScriptUrl(m_settings.checkerScriptUrl.get(), target.address)) return false;
    target.url = m_settings.checkerScriptUrl.get();
    target.isScriptUrl = true;
    return check(proxy, socket, target);
}

bool ProxyChecker::check(Proxy& proxy, TunnelSocket& socket, const CheckTarget& target,
                         CheckFindings* findings) const {
    const Settings& s = m_settings;
    const ScriptAddress& script = target.address;
    // The probes read their own copy: the list may change the record meanwhile.
    const Proxy copy = proxy;
    ProbeSet probes(m_settings, socket);
    auto handshake = [this, &copy, &probes](auto shake) {
        return probes.start([this, &copy, shake](TunnelSocket& probe, fetch::FetchCancel&) {
            Probe p;
            if (!connectForCheck(copy, probe, p.time)) return p;
            p.connected = true;
            p.found = shake(probe);
            probe.close();
            return p;
        });
    };
    const size_t http =
        s.checkHttp.load()
            ? probes.start([this, &copy, &target](TunnelSocket& probe, fetch::FetchCancel& cancel) {
                  return probeHttp(copy, probe, cancel, target);
              })
            : kNoProbe;
    // A proxy with a login sends its Basic credentials with the CONNECT.
    const size_t https = s.checkHttps.load() ? handshake([&script, &copy](TunnelSocket& t) {
        return t.httpConnect(script.host, script.port, copy.login, copy.password);
    })
                                             : kNoProbe;
    const size_t socks4 =
        s.checkSocks4.load()
            ? handshake([&script](TunnelSocket& t) { return t.socks4(script.host, script.port); })
            : kNoProbe;
    const size_t socks4a =
        s.checkSocks4a.load()
            ? handshake([&script](TunnelSocket& t) { return t.socks4a(script.host, script.port); })
            : kNoProbe;
    const size_t socks5 =
        s.checkSocks5.load()
            ? handshake([&script](TunnelSocket& t) { return t.socks5(script.host, script.port); })
            : kNoProbe;
    const size_t socks5Auth =
        s.checkSocks5Auth.load()
            ? probes.start([this, &copy, &script](TunnelSocket& probe, fetch::FetchCancel&) {
                  Probe p;
                  if (!connectForCheck(copy, probe, p.time)) return p;
                  p.connected = true;
                  p.found = probe.socks5Auth(script.host, script.port, copy.login, copy.password);
                  // A proxy that said nothing at all to the greeting will not answer the
                  // same greeting on a second connection either.
                  if (!p.found && !probe.timedOut()) {
                      // A proxy that asks for a password we lack still serves SOCKS5 with
                      // authentication: the greeting alone tells. This connect's time is not
                      // counted.
                      probe.close();
                      uint32_t ignored = 0;
                      if (!connectForCheck(copy, probe, ignored)) {
                          p.connected = false;
                          return p;
                      }
                      p.found = probe.probeSocks5Auth();
                  }
                  probe.close();
                  return p;
              })
            : kNoProbe;
    // Weighed in the order the probes are defined: the first failed connect fails the check,
    // and a probe whose turn would not have come counts for nothing.
    uint32_t time = 0;
    uint16_t types = 0;
    auto weigh = [&](size_t i, uint16_t bit) {
        if (i == kNoProbe) return true;
        const Probe& probe = probes.result(i);
        if (!probe.connected) return false;
        time += probe.time;
        if (probe.found) types |= bit;
        return true;
    };
    if (!weigh(http, kTypeHttp)) return false;
    if (http != kNoProbe) {
        const CheckReply& reply = probes.result(http).reply;
        if (findings) {
            findings->verdict = reply.verdict;
            findings->exitAddress = reply.exitAddress;
            findings->countryCode = reply.countryCode;
        }
        // A page not made for this request tells nothing of the proxy but that it lies.
        if (reply.verdict != PageVerdict::Genuine) return false;
        if (types & kTypeHttp) proxy.anonymity = reply.anonymity;
        takeLocation(proxy, reply);
    }
    if (!weigh(https, kTypeHttps)) return false;
    if (types != 0) {
        proxy.types = types;
        // A proxy that only tunnels (CONNECT works, the GET did not) is a working proxy;
        // checkOneProxy gives it HIGH ANONYMOUS, since a tunnel adds no headers.
        if (proxy.anonymity == kAnonUnknown && (types & kTypeHttp)) return false;
        proxy.responseTime = std::max<uint32_t>(time / 2, 1);
        return true;
    }
    if (!weigh(socks4, kTypeSocks4)) return false;
    if ((types & kTypeSocks4) && !weigh(socks4a, kTypeSocks4a)) return false;
    if (!weigh(socks5, kTypeSocks5)) return false;
    if (!weigh(socks5Auth, kTypeSocks5Auth)) return false;
    proxy.types = types;
    if (types == 0) return false;
    proxy.responseTime = std::max<uint32_t>(time / ((types & kTypeSocks4) ? 6 : 5), 1);
    return true;
}

bool ProxyChecker::checkOneProxy(Proxy& proxy, TunnelSocket& socket) const {
    CheckTarget target;
    target.url = m_settings.checkerScriptUrl.get();
    target.isScriptUrl = true;
    if (!parseScriptUrl(target.url, target.address)) target = CheckTarget{};
    return checkOneProxy(proxy, socket, target);
}

bool ProxyChecker::checkOneProxy(Proxy& proxy, TunnelSocket& socket,
                                 const CheckTarget& target) const {
    // A web proxy is not checked; a random-link placeholder is no proxy at all.
    if (proxy.types == kTypeCgi || proxy.isPlaceholder()) return false;
    proxy.types = 0;
    proxy.responseTime = 0;
    proxy.anonymity = kAnonUnknown;
    proxy.state = kProxyChecking;
    CheckFindings findings;
    // Without a script host no handshake can name a destination: nothing can be found.
    const bool ok = !target.url.empty() && check(proxy, socket, target, &findings);
    socket.close();
    const bool cancelled = socket.cancel.load() != 0;
    if (!ok) {
        proxy.types = 0;
        proxy.responseTime = 0;
        proxy.anonymity = kAnonUnknown;
        proxy.state = kProxyBad;
        const char* lie = findings.verdict == PageVerdict::NoToken      ? kPageOfItsOwnText
                          : findings.verdict == PageVerdict::StaleToken ? kCachedPageText
                          : findings.verdict == PageVerdict::Changed    ? kChangedPageText
                                                                        : nullptr;
        if (lie && m_log) m_log->log(kEventError, nullptr, nullptr, &proxy, lie);
        // An aborted check says nothing of the proxy.
        if (!cancelled) keepFacts(proxy, false, findings, nullptr);
        return false;
    }
    if ((proxy.types & onwardTypeBits()) && !(proxy.types & kTypeHttp)) {
        proxy.anonymity = kAnonHigh;
    }
    proxy.state = kProxyGood;
    proxy.failureCount = 0;
    if (m_log) m_log->log(kEventCheck, nullptr, nullptr, &proxy, {});
    ProxyFacts measured;
    measureAfterCheck(proxy, socket, measured);
    if (socket.cancel.load() == 0) keepFacts(proxy, true, findings, &measured);
    return true;
}

bool ProxyChecker::requestThrough(const Proxy& proxy, TunnelSocket& socket,
                                  fetch::FetchRequest& request) const {
    using Kind = fetch::FetchProxy::Kind;
    fetch::FetchProxy& via = request.proxy;
    via = fetch::FetchProxy{};
    if (proxy.types & (kTypeHttp | kTypeHttps)) {
        via.kind = Kind::Http;
        // A proxy that only tunnels carries a plain page through CONNECT too.
        via.alwaysConnect = !(proxy.types & kTypeHttp);
    } else if (proxy.types & (kTypeSocks5 | kTypeSocks5Auth)) {
        via.kind = Kind::Socks5;
    } else if (proxy.types & kTypeSocks4a) {
        via.kind = Kind::Socks4a;
    } else if (proxy.types & kTypeSocks4) {
        via.kind = Kind::Socks4;
    } else {
        return false;
    }
    via.host = proxy.host;
    via.port = proxy.port;
    via.login = proxy.login;
    via.password = proxy.password;
    request.connectTimeoutMs = socket.timeoutMs();
    request.caFile = m_settings.caFile.get();
    uint32_t ignored = 0;
    if (!connectForCheck(proxy, socket, ignored)) return false;
    request.connectedSocket = socket.detach();
    return true;
}

void ProxyChecker::measureAfterCheck(const Proxy& proxy, TunnelSocket& socket,
                                     ProxyFacts& facts) const {
    const std::string speedUrl = m_settings.speedTestUrl.get();
    const std::string siteUrl = m_settings.siteTestUrl.get();
    if (speedUrl.empty() && siteUrl.empty()) return;
    // Each download on a probe of its own, so an abort of the run cuts it short at once.
    const Proxy copy = proxy;
    ProbeSet probes(m_settings, socket);
    if (!speedUrl.empty()) {
        const size_t i = probes.start([&](TunnelSocket& probe, fetch::FetchCancel& cancel) {
            fetch::FetchRequest request;
            request.url = speedUrl;
            request.maxRedirects = 0;
            if (requestThrough(copy, probe, request)) {
                ThroughputLimits limits;
                limits.maxBytes = m_settings.speedTestMaxBytes.load();
                limits.maxMs = int(m_settings.speedTestSeconds.load()) * 1000;
                const Throughput t = measureThroughput(std::move(request), limits, &cancel);
                if (t.measured) facts.speedKiBs = t.kibPerSecond;
            }
            return Probe{};
        });
        probes.result(i);
    }
    if (!siteUrl.empty() && socket.cancel.load() == 0) {
        const size_t i = probes.start([&](TunnelSocket& probe, fetch::FetchCancel& cancel) {
            fetch::FetchRequest request;
            request.url = siteUrl;
            // One connection through the proxy: a redirect elsewhere is not followed.
            request.maxRedirects = 0;
            request.totalTimeoutMs = 2 * probe.timeoutMs();
            request.headers = {"User-Agent: " + std::string(kCheckerUserAgent)};
            // The chain checker's judgement, so a site reads the same for proxies and chains.
            SiteVerdict verdict{SiteVerdict::Kind::NoAnswer, 0};
            if (requestThrough(copy, probe, request))
                verdict = judgeSite(fetch::fetchPage(request, &cancel),
                                    m_settings.siteTestText.get());
            facts.site = siteResultOf(verdict);
            facts.siteStatus = verdict.kind == SiteVerdict::Kind::Blocked ? int(verdict.status) : 0;
            return Probe{};
        });
        probes.result(i);
    }
}

void ProxyChecker::keepFacts(const Proxy& proxy, bool good, const CheckFindings& findings,
                             const ProxyFacts* measured) const {
    // The history and the exit address are kept on request; a speed or site measured always.
    const bool history = m_settings.checkHistory.load() != 0;
    ProxyFacts now;
    if (measured) now = *measured;
    if (history) now.exitAddress = findings.exitAddress;
    Location location;
    if (!now.exitAddress.empty() && locationOfAddress(now.exitAddress, m_countries, location))
        now.exitCountry = location.code2;
    if (history && !findings.countryCode.empty() &&
        m_countries.locationFromNumericCode(findings.countryCode, location))
        now.reportedCountry = location.code2;
    const bool speedTested = good && !m_settings.speedTestUrl.get().empty();
    const bool siteTested = good && !m_settings.siteTestUrl.get().empty();
    if (m_facts && (history || speedTested || siteTested)) {
        CheckResult result;
        result.when = static_cast<int64_t>(std::time(nullptr));
        result.good = good;
        result.responseMs = good ? proxy.responseTime : 0;
        result.speedKiBs = now.speedKiBs;
        m_facts->update(factsKey(proxy.host, proxy.port), [&](ProxyFacts& kept) {
            if (history) kept.add(result);
            if (!good) return;
            // What this check did not measure stays as the last one that did.
            if (!now.exitAddress.empty()) {
                kept.exitAddress = now.exitAddress;
                kept.exitCountry = now.exitCountry;
            }
            if (history && !findings.countryCode.empty())
                kept.reportedCountry = now.reportedCountry;
            // A speed test that got nothing through is a speed of 0 (unknown), not the last.
            if (speedTested) kept.speedKiBs = now.speedKiBs;
            if (siteTested) {
                kept.site = now.site;
                kept.siteStatus = now.siteStatus;
            }
        });
    }
    if (good && m_log) {
        const std::string text = checkFactsText(proxy, now);
        if (!text.empty()) m_log->log(kEventCheck, nullptr, nullptr, &proxy, text);
    }
}

}  // namespace orq::checking
