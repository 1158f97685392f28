// Feeds arbitrary bytes to the proxies.dat reader. Whatever loads must save, and what was
// saved must load back to the same entries.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/ProxyStore.h"
#include "platform/SecretBox.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

bool sameEntry(const orq::Proxy& a, const orq::Proxy& b) {
    return a.id == b.id && a.host == b.host && a.port == b.port && a.webUrl == b.webUrl &&
           a.responseTime == b.responseTime && a.kind == b.kind && a.types == b.types &&
           a.anonymity == b.anonymity && a.locationName == b.locationName &&
           a.locationCode2 == b.locationCode2 && a.locationCode3 == b.locationCode3 &&
           a.login == b.login && a.password == b.password && a.state == b.state &&
           a.failureCount == b.failureCount && a.addBefore == b.addBefore &&
           a.addAfter == b.addAfter && a.removeFlag == b.removeFlag &&
           a.addBeforeText == b.addBeforeText && a.addAfterText == b.addAfterText &&
           a.removeText == b.removeText && a.randomLinkMarker == b.randomLinkMarker &&
           a.filter == b.filter;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Passwords are sealed with a key of the fuzzer's own, never the user's.
    static std::string dir = [] {
        std::string t = "/tmp/orq-proxiesfuzz-XXXXXX";
        return std::string(::mkdtemp(t.data()));
    }();
    orq::platform::setSecretKeyPath(dir + "/secret.key");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<orq::ProxyPtr> first;
    if (orq::parseProxiesFile(bytes, first) == orq::ProxyFileStatus::WrongHeader) return 0;
    std::string saved = orq::serializeProxiesFile(first);
    std::vector<orq::ProxyPtr> second;
    check(orq::parseProxiesFile(saved, second) == orq::ProxyFileStatus::Ok);
    check(first.size() == second.size());
    for (size_t i = 0; i < first.size(); ++i) check(sameEntry(*first[i], *second[i]));
    return 0;
}
