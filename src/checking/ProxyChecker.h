#pragma once
// Checks one proxy of the proxy list: which protocols it serves, how anonymous it is, how
// fast it connects and where it is, by fetching the checker script through it. Used by the
// checker threads of a check run; holds no state of its own between proxies, so one
// checker serves every thread.

#include <cstdint>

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

namespace orq::checking {

class ProxyChecker {
public:
    // log may be null (no CHECK events).
    ProxyChecker(const Settings& settings, const CountryTable& countries, EventLogFormatter* log);

    // The whole check of one proxy with its results written into it: GOOD with types,
    // anonymity and response time, or BAD with them cleared. A web proxy or a random-link
    // placeholder is left alone.
    // `socket` is the thread's connection; its cancel flag cuts the check short.
    bool checkOneProxy(Proxy& proxy, engine::TunnelSocket& socket) const;
    // The protocol probes; false when no protocol was found or a connect failed.
    bool check(Proxy& proxy, engine::TunnelSocket& socket) const;
    // Connects the socket to the proxy (through the proxy tunnel when it is in use); the
    // time taken in ms (at least 1). A direct connect waits at most the check time-out.
    bool connectForCheck(const Proxy& proxy, engine::TunnelSocket& socket,
                         uint32_t& timeTaken) const;

private:
    bool checkHttp(Proxy& proxy, engine::TunnelSocket& socket, const ScriptAddress& script,
                   uint32_t& time) const;
    void takeCountry(Proxy& proxy, std::string_view reply) const;

    const Settings& m_settings;
    const CountryTable& m_countries;
    EventLogFormatter* m_log;
};

// Connects the socket to host:port, giving up after timeoutMs or when the socket's cancel
// flag is set.
bool boundedConnect(engine::TunnelSocket& socket, const std::string& host, uint32_t port,
                    int timeoutMs);

}  // namespace orq::checking
