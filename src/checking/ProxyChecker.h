#pragma once
// Checks one proxy of the proxy list: which protocols it serves, how anonymous it is, how
// fast it connects and where it is, by fetching the checker script through it. Used by the
// checker threads of a check run; holds no state of its own between proxies, so one
// checker serves every thread.

#include <cstdint>

#include "checking/CheckerScript.h"
#include "core/Records.h"

namespace orq {
class CSettings;
class CCountryTable;
class EventLogFormatter;
}  // namespace orq

namespace orq::engine {
class CTunnelSocket;
}

namespace orq::checking {

class ProxyChecker {
public:
    // log may be null (no CHECK events).
    ProxyChecker(const CSettings& settings, const CCountryTable& countries, EventLogFormatter* log);

    // The whole check of one proxy with its results written into it: GOOD with types,
    // anonymity and response time, or BAD with them cleared. A web proxy or a random-link
    // placeholder is left alone.
    // `socket` is the thread's connection; its cancel flag cuts the check short.
    bool checkOneProxy(CProxy& proxy, engine::CTunnelSocket& socket) const;
    // The protocol probes; false when no protocol was found or a connect failed.
    bool check(CProxy& proxy, engine::CTunnelSocket& socket) const;
    // Connects the socket to the proxy (through the proxy tunnel when it is in use); the
    // time taken in ms (at least 1). A direct connect waits at most the check time-out.
    bool connectForCheck(const CProxy& proxy, engine::CTunnelSocket& socket,
                         uint32_t& timeTaken) const;

private:
    bool checkHttp(CProxy& proxy, engine::CTunnelSocket& socket, const ScriptAddress& script,
                   uint32_t& time) const;
    void takeCountry(CProxy& proxy, std::string_view reply) const;

    const CSettings& m_settings;
    const CCountryTable& m_countries;
    EventLogFormatter* m_log;
};

// Connects the socket to host:port, giving up after timeoutMs or when the socket's cancel
// flag is set.
bool boundedConnect(engine::CTunnelSocket& socket, const std::string& host, uint32_t port,
                    int timeoutMs);

}  // namespace orq::checking
