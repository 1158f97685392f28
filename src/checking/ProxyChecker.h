#pragma once
// Checks one proxy of the proxy list: which protocols it serves, how anonymous it is, how
// fast it connects and where it is, by fetching the checker script or a judge through it.
// Used by the checker threads of a check run; holds no state of its own between proxies, so
// one checker serves every thread.
//
// Every GET carries a fresh token (checking/CheckToken.h); a target that echoes tokens must
// echo it through the proxy too, or the proxy is BAD with an ERROR event that says why (a
// page of its own, a cached page, a changed page). A proxy that passed may then be timed on a
// download ("speed_test_url") and sent to the user's own site ("site_test_url"); those
// facts, the address the target saw and the result go to the proxy's facts (a side file),
// and a second CHECK event tells them.
//
// The probes of one proxy (the GET, CONNECT and the SOCKS handshakes) run at once, each on a
// connection of its own, and their results are then weighed in the fixed order: a proxy
// that never answers costs one time-out, not one per probe. The GET goes through libcurl on
// the connection the check made (directly or through the proxy tunnel), with the proxy's
// login as Basic proxy credentials when it has one.

#include <cstdint>

#include "checking/CheckTargets.h"
#include "checking/CheckerScript.h"
#include "core/ProxyFacts.h"
#include "core/Records.h"

namespace orq {
class ProxyFactsStore;
class Settings;
class CountryTable;
class EventLogFormatter;
}  // namespace orq

namespace orq::engine {
class TunnelSocket;
}

namespace orq::fetch {
class FetchCancel;
struct FetchRequest;
}  // namespace orq::fetch

namespace orq::checking {

// The ERROR texts of a proxy whose GET was not answered by the target.
inline constexpr const char* kPageOfItsOwnText =
    "THE PROXY ANSWERS FOR ANY TARGET WITH A PAGE OF ITS OWN. MARKED BAD.";
inline constexpr const char* kCachedPageText = "THE PROXY ANSWERS WITH A CACHED PAGE. MARKED BAD.";
inline constexpr const char* kChangedPageText =
    "THE PROXY CHANGES THE PAGES IT CARRIES. MARKED BAD.";

// What the GET of a check found besides the protocol.
struct CheckFindings {
    PageVerdict verdict = PageVerdict::Genuine;
    std::string exitAddress;  // the address the target saw
    std::string countryCode;  // numeric, as the script reported it
};

class ProxyChecker {
public:
    // log may be null (no CHECK events).
    ProxyChecker(const Settings& settings, const CountryTable& countries, EventLogFormatter* log);
    // Where each check's facts and result are kept; none: they are not kept.
    void setFacts(ProxyFactsStore* facts) { m_facts = facts; }
    ProxyFactsStore* facts() const { return m_facts; }

    // The whole check of one proxy with its results written into it: GOOD with types,
    // anonymity and response time, or BAD with them cleared. A web proxy or a random-link
    // placeholder is left alone.
    // `socket` is the thread's connection; its cancel flag cuts the check short.
    // The target is the script or judge to fetch; without one, the script URL.
    bool checkOneProxy(Proxy& proxy, engine::TunnelSocket& socket) const;
    bool checkOneProxy(Proxy& proxy, engine::TunnelSocket& socket, const CheckTarget& target) const;
    // The protocol probes; false when no protocol was found or a connect failed.
    bool check(Proxy& proxy, engine::TunnelSocket& socket) const;
    bool check(Proxy& proxy, engine::TunnelSocket& socket, const CheckTarget& target,
               CheckFindings* findings = nullptr) const;
    // A check run that checks nothing says why, as an ERROR event.
    void logRefusal(const std::string& text) const;
    // Connects the socket to the proxy (through the proxy tunnel when it is in use); the
    // time taken in ms (at least 1). A direct connect waits at most the check time-out.
    bool connectForCheck(const Proxy& proxy, engine::TunnelSocket& socket,
                         uint32_t& timeTaken) const;

    // What one probe found: whether its connect worked, how long it took, whether the
    // protocol answered.
    struct Probe {
        bool connected = false;
        uint32_t time = 0;
        bool found = false;
        CheckReply reply;  // the GET's
    };

private:
    // The speed test and the site test of a proxy that passed, into `facts`.
    void measureAfterCheck(const Proxy& proxy, engine::TunnelSocket& socket,
                           ProxyFacts& facts) const;
    // The request through the proxy by the best protocol it was found to speak, on a
    // connection made as the check makes them; false when that connection failed.
    bool requestThrough(const Proxy& proxy, engine::TunnelSocket& socket,
                        fetch::FetchRequest& request) const;
    void keepFacts(const Proxy& proxy, bool good, const CheckFindings& findings,
                   const ProxyFacts* measured) const;
    Probe probeHttp(const Proxy& proxy, engine::TunnelSocket& socket, fetch::FetchCancel& cancel,
                    const CheckTarget& target) const;
    void takeLocation(Proxy& proxy, const CheckReply& reply) const;

    const Settings& m_settings;
    const CountryTable& m_countries;
    EventLogFormatter* m_log;
    ProxyFactsStore* m_facts = nullptr;
};

// Connects the socket to host:port, giving up after timeoutMs or when the socket's cancel
// flag is set.
bool boundedConnect(engine::TunnelSocket& socket, const std::string& host, uint32_t port,
                    int timeoutMs);

}  // namespace orq::checking
