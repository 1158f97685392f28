// The table pass of the import and of the proxy finder on arbitrary pages: unclosed rows and
// cells, tags without ">", binary bytes. It must never read outside the page, and every proxy
// it finds has a well-formed address and a port in range.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "proxylist/CountryLookup.h"
#include "proxylist/IpPortScan.h"
#include "proxylist/PageFinder.h"
#include "proxylist/ProxyListImport.h"
#include "proxylist/TablePass.h"

namespace {

const orq::CountryLookup& countries() {
    static const orq::CountryLookup lookup(
        {{"276", "DE", "DEU", "Germany"},
         {"840", "US", "USA", "United States"},
         {"999", "XX", "XXX", "Nowhere"}},
        {{"276", "DE", "DEU", "Germany"}, {"840", "US", "USA", "United States"}});
    return lookup;
}

bool wellFormed(const orq::FoundProxy& p) {
    uint32_t quad[4];
    return p.port <= 65535 && orq::readDottedQuad(p.host, quad) &&
           orq::dottedHost(quad) == p.host && quad[0] < 256 && quad[1] < 256 && quad[2] < 256 &&
           quad[3] < 256;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    // The first bytes choose the columns and the source's options.
    const int ip = data[0] % 6;
    const int port = data[1] % 6;
    const int location = data[2] % 6;
    const uint8_t flags = data[3];
    const std::string page(reinterpret_cast<const char*>(data + 4), size - 4);

    orq::TableColumns columns{ip == 0 ? 1 : ip, port, location, (flags & 1) != 0};
    orq::scanTableRows(page, columns, [](const orq::TableRow& row) {
        if (row.ipText.size() > 0 && row.ipText.front() == ' ') std::abort();  // trimmed
        return true;
    });

    // Names never reach a DNS server from the fuzzer.
    static const orq::HostResolver noDns = [](const std::string&) {
        return std::optional<std::string>("192.0.2.1");
    };
    orq::ProxyBatch imported;
    orq::importProxyText(page, orq::ImportSettings{ip, port, location, (flags & 1) != 0},
                         &countries(), imported, nullptr, &noDns);

    orq::FinderSource source;
    source.ipColumn = std::to_string(ip);
    source.portColumn = std::to_string(port);
    source.locationColumn = std::to_string(location);
    source.countriesMode = (flags & 2) ? "1" : "0";
    source.countries = "DE,XX";
    source.defaultPort = (flags & 4) ? "8080" : "0";
    orq::ProxyBatch found;
    orq::findProxiesInPage(page, orq::SourceRule::from(source), &countries(), found, &noDns);

    for (const auto* batch : {&imported, &found})
        for (const auto& p : batch->proxies())
            if (!wellFormed(p)) std::abort();
    return 0;
}
