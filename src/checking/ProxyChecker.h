#pragma once
// Checks one proxy of the proxy list: which protocols it serves, how anonymous it is, how
// fast it connects and where it is, by fetching the checker script or a judge through it.
// Used by the checker threads of a check run; holds no state of its own between proxies, so
// one checker serves every thread.
//
// The probes of one proxy (the GET, CONNECT and the SOCKS handshakes) run at once, each on a
// connection of its own, and their results are then weighed in the fixed order: a proxy
// that never answers costs one time-out, not one per probe. The GET goes through libcurl on
// the connection the check made (directly or through the proxy tunnel), with the proxy's
// login as Basic proxy credentials when it has one.

#include <cstdint>

#include "checking/CheckTargets.h"
#include "checking/CheckerScript.h"
#include "core/Records.h"

namespace orq {
class Settings;
class CountryTable;
class EventLogFormatter;
}  // namespace orq

namespace orq::engine {
class TunnelSocket;
}

namespace orq::fetch {
class FetchCancel;
}

namespace orq::checking {

class ProxyChecker {
public:
    // log may be null (no CHECK events).
    ProxyChecker(const Settings& settings, const CountryTable& countries, EventLogFormatter* log);

    // The whole check of one proxy with its results written into it: GOOD with types,
    // anonymity and response time, or BAD with them cleared. A web proxy or a random-link
    // placeholder is left alone.
    // `socket` is the thread's connection; its cancel flag cuts the check short.
    // The target is the script or judge to fetch; without one, the script URL.
    bool checkOneProxy(Proxy& proxy, engine::TunnelSocket& socket) const;
    bool checkOneProxy(Proxy& proxy, engine::TunnelSocket& socket, const CheckTarget& target) const;
    // The protocol probes; false when no protocol was found or a connect failed.
    bool check(Proxy& proxy, engine::TunnelSocket& socket) const;
    bool check(Proxy& proxy, engine::TunnelSocket& socket, const CheckTarget& target) const;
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
    Probe probeHttp(const Proxy& proxy, engine::TunnelSocket& socket, fetch::FetchCancel& cancel,
                    const CheckTarget& target) const;
    void takeLocation(Proxy& proxy, const CheckReply& reply) const;

    const Settings& m_settings;
    const CountryTable& m_countries;
    EventLogFormatter* m_log;
};

// Connects the socket to host:port, giving up after timeoutMs or when the socket's cancel
// flag is set.
bool boundedConnect(engine::TunnelSocket& socket, const std::string& host, uint32_t port,
                    int timeoutMs);

}  // namespace orq::checking
