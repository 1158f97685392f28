#pragma once
// Saving the add/modify proxy dialog into its record: the address, the protocols and the
// SOCKS5 login, with the state rules of automatic checking. Anonymity and location are kept;
// the web proxy fields are cleared (the dialog always edits an ordinary proxy).

#include <cstdint>
#include <string>

#include "core/Records.h"

namespace orq {

struct ProxyEditValues {
    uint32_t ip = 0;  // host byte order
    uint32_t port = 0;
    uint16_t types = 0;  // bits 1 to 32
    std::string login;
    std::string password;
};

// The record's values as the dialog opens on them.
ProxyEditValues proxyEditValues(const Proxy& record);
// The dotted host as a number; 0 when it is no dotted address.
uint32_t hostNumber(const std::string& host);

// OK: false (nothing written) when the IP is 0.0.0.0 or the port 0. Otherwise writes the
// record and sets addressChanged when the address moved and proxies are checked
// automatically (the record is then UNKNOWN and wants a check).
bool saveProxyEdit(Proxy& record, const ProxyEditValues& values, const ProxyEditValues& initial,
                   bool newProxy, bool checkAutomatically, bool& addressChanged);

}  // namespace orq
