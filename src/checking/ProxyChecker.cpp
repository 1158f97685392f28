#include "checking/ProxyChecker.h"

#include <algorithm>

#include "core/CountryTable.h"
#include "core/EventLogFormatter.h"
#include "core/Protocols.h"
#include "core/Settings.h"
#include "engine/ByteBuffer.h"
#include "engine/TunnelSocket.h"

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
    socket.checkingMode = 1;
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

void ProxyChecker::takeCountry(Proxy& proxy, std::string_view reply) const {
    if (!reply.starts_with("HTTP") || reply.find(" COUNTRY==") == std::string_view::npos) return;
    const std::string_view code = countryCodeFromReply(reply);
    if (code.empty()) return;
    Location location;
    if (!m_countries.locationFromNumericCode(code, location)) return;
    // The list may be drawing this proxy right now: texts that stay the same (a re-check)
    // are not rewritten.
    if (proxy.locationCode2 != location.code2) proxy.locationCode2 = location.code2;
    if (proxy.locationCode3 != location.code3) proxy.locationCode3 = location.code3;
    if (proxy.locationName != location.name) proxy.locationName = location.name;
}

bool ProxyChecker::checkHttp(Proxy& proxy, TunnelSocket& socket, const ScriptAddress& script,
                             uint32_t& time) const {
    uint32_t t = 0;
    if (!connectForCheck(proxy, socket, t)) return false;
    time += t;
    const std::string request =
        checkerRequest(m_settings, script.host, m_settings.checkerAuthentication.load() != 0);
    engine::ByteBuffer reply;
    if (socket.send(request.data(), static_cast<int>(request.size())) > 0 &&
        receiveScriptReply(socket, reply) > 0) {
        const std::string_view text = reply.view();
        if (isCheckerReply(text)) {
            proxy.types |= kTypeHttp;
            proxy.anonymity = classifyAnonymity(text, m_settings);
        }
        takeCountry(proxy, text);
    }
    socket.close();
    return true;
}

bool ProxyChecker::check(Proxy& proxy, TunnelSocket& socket) const {
    ScriptAddress script;
    // Without a script host no handshake can name a destination: nothing can be found.
    if (!parseScriptUrl(m_settings.checkerScriptUrl.get(), script)) return false;
    uint32_t time = 0;
    uint32_t t = 0;
    const Settings& s = m_settings;

    if (s.checkHttp.load() && !checkHttp(proxy, socket, script, time)) return false;
    if (s.checkHttps.load()) {
        if (!connectForCheck(proxy, socket, t)) return false;
        time += t;
        if (socket.httpConnect(script.host, script.port)) proxy.types |= kTypeHttps;
        socket.close();
    }
    if (proxy.types != 0) {
        // A proxy that only tunnels (CONNECT works, the GET did not) is a working proxy;
        // checkOneProxy gives it HIGH ANONYMOUS, since a tunnel adds no headers.
        if (proxy.anonymity == kAnonUnknown && (proxy.types & kTypeHttp)) return false;
        proxy.responseTime = std::max<uint32_t>(time / 2, 1);
        return true;
    }

    auto probe = [&](uint16_t bit, auto&& handshake) -> bool {
        if (!connectForCheck(proxy, socket, t)) return false;
        time += t;
        if (handshake()) proxy.types |= bit;
        socket.close();
        return true;
    };
    if (s.checkSocks4.load() &&
        !probe(kTypeSocks4, [&] { return socket.socks4(script.host, script.port); })) {
        return false;
    }
    if (s.checkSocks4a.load() && (proxy.types & kTypeSocks4) &&
        !probe(kTypeSocks4a, [&] { return socket.socks4a(script.host, script.port); })) {
        return false;
    }
    if (s.checkSocks5.load() &&
        !probe(kTypeSocks5, [&] { return socket.socks5(script.host, script.port); })) {
        return false;
    }
    if (s.checkSocks5Auth.load()) {
        if (!connectForCheck(proxy, socket, t)) return false;
        time += t;
        if (socket.socks5Auth(script.host, script.port, proxy.login, proxy.password)) {
            proxy.types |= kTypeSocks5Auth;
        } else {
            // A proxy that asks for a password we lack still serves SOCKS5 with
            // authentication: the greeting alone tells.
            socket.close();
            uint32_t ignored = 0;
            if (!connectForCheck(proxy, socket, ignored)) return false;
            if (socket.probeSocks5Auth()) proxy.types |= kTypeSocks5Auth;
        }
        socket.close();
    }
    if (proxy.types == 0) return false;
    proxy.responseTime = std::max<uint32_t>(time / ((proxy.types & kTypeSocks4) ? 6 : 5), 1);
    return true;
}

bool ProxyChecker::checkOneProxy(Proxy& proxy, TunnelSocket& socket) const {
    // A web proxy is not checked; a random-link placeholder is no proxy at all.
    if (proxy.types == kTypeCgi || proxy.isPlaceholder()) return false;
    proxy.types = 0;
    proxy.responseTime = 0;
    proxy.anonymity = kAnonUnknown;
    proxy.state = kProxyChecking;
    const bool ok = check(proxy, socket);
    socket.close();
    if (!ok) {
        proxy.types = 0;
        proxy.responseTime = 0;
        proxy.anonymity = kAnonUnknown;
        proxy.state = kProxyBad;
        return false;
    }
    if ((proxy.types & onwardTypeBits()) && !(proxy.types & kTypeHttp)) {
        proxy.anonymity = kAnonHigh;
    }
    proxy.state = kProxyGood;
    proxy.failureCount = 0;
    if (m_log) m_log->log(kEventCheck, nullptr, nullptr, &proxy, {});
    return true;
}

}  // namespace orq::checking
