// The IP:PORT scan on arbitrary bytes: it never reads outside the text, and its skipping
// (past white space and digit runs that cannot read differently) finds exactly what a
// position-by-position scan finds.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "proxylist/IpPortScan.h"
#include "proxylist/ProxyBatch.h"
#include "proxylist/ProxyListImport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    std::vector<std::string> fast;
    orq::scanIpPort(text, [&](const orq::IpPortMatch& m) {
        fast.push_back(m.host + ":" + std::to_string(m.numbers[4]));
        return true;
    });

    if (size <= 4096) {
        std::vector<std::string> slow;
        size_t pos = 0;
        uint32_t numbers[5];
        while (pos < text.size()) {
            orq::IpPortRead r = orq::readIpPortAt(text, pos, numbers);
            if (r.atEnd) break;
            if (r.count == 5) {
                std::string host = orq::dottedHost(numbers);
                slow.push_back(host + ":" + std::to_string(numbers[4]));
                pos = nextAfterMatch(r, host);
            } else {
                ++pos;
            }
        }
        if (slow != fast) std::abort();
    }

    // Names never reach a DNS server from the fuzzer.
    static const orq::HostResolver noDns = [](const std::string&) {
        return std::optional<std::string>();
    };
    orq::ProxyBatch imported;
    orq::importProxyText(std::string(text), orq::ImportSettings{0, 0, 0, false}, nullptr, imported,
                         nullptr, &noDns);
    orq::ProxyBatch pasted;
    orq::pasteProxyText(text, pasted, nullptr, &noDns);
    for (const auto* batch : {&imported, &pasted})
        for (const auto& p : batch->proxies())
            if (p.port > 65535 || p.host.size() > 15) std::abort();
    return 0;
}
