#include "proxylist/ProxyEdit.h"

#include "core/Addresses.h"
#include "core/Protocols.h"

namespace orq {

uint32_t hostNumber(const std::string& host) {
    uint32_t address = 0;
    return parseIpv4(host, address) ? address : 0;
}

ProxyEditValues proxyEditValues(const Proxy& record) {
    ProxyEditValues v;
    v.ip = hostNumber(record.host);
    v.port = record.port;
    v.types = record.types & allProtocolBits();
    v.login = record.login;
    v.password = record.password;
    return v;
}

bool saveProxyEdit(Proxy& record, const ProxyEditValues& values, const ProxyEditValues& initial,
                   bool newProxy, bool checkAutomatically, bool& addressChanged) {
    addressChanged = false;
    if (values.ip == 0 || values.port == 0) return false;
    if ((values.ip != initial.ip || values.port != initial.port) && checkAutomatically) {
        record.state = kProxyUnknown;
        addressChanged = true;
    }
    if (newProxy && !checkAutomatically && values.types != 0) record.state = kProxyGood;
    record.webUrl.clear();
    record.addBefore = record.addAfter = record.removeFlag = 0;
    record.addBeforeText.clear();
    record.addAfterText.clear();
    record.removeText.clear();
    const uint32_t ip = values.ip;
    record.host = std::to_string(ip >> 24) + "." + std::to_string((ip >> 16) & 0xFF) + "." +
                  std::to_string((ip >> 8) & 0xFF) + "." + std::to_string(ip & 0xFF);
    record.port = values.port > 65535 ? 65535 : values.port;
    record.types = values.types;
    record.kind = kKindOrdinary;
    record.login = values.login;
    record.password = values.password;
    return true;
}

}  // namespace orq
