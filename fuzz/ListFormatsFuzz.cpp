// The readers of other tools' list forms on arbitrary bytes: proxy lines, JSON lists, Clash
// "proxies:" lists and exported CSV never read outside their text, every entry they give is well
// formed, and an entry written back as a URI reads the same.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/Records.h"
#include "proxylist/EntryPass.h"
#include "proxylist/ProxyDocumentReader.h"
#include "proxylist/ProxyLineReader.h"
#include "proxylist/ProxyListExport.h"

namespace {

void checkEntry(const orq::ProxyEntry& e) {
    if (e.port < 1 || e.port > 65535 || e.host.empty() || e.host.size() > 253) std::abort();
    if (!e.hostIsName && !orq::strictIpv4(e.host)) std::abort();
    if (e.hostIsName && !orq::isHostName(e.host)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    orq::LineMarks marks(text);
    for (size_t i = 0; i < marks.count(); ++i) {
        std::optional<orq::ProxyEntry> e = orq::readProxyLine(marks.line(i));
        if (!e) continue;
        checkEntry(*e);
        // Only a URI with a scheme escapes its login; the other forms are read as written.
        if (e->hostIsName || orq::schemeOfTypes(e->types, !e->login.empty()).empty()) continue;
        // Written as this program's URI list writes it, it reads back the same.
        orq::Proxy p;
        p.host = e->host;
        p.port = e->port;
        p.types = e->types;
        p.login = e->login;
        p.password = e->password;
        orq::ExportSettings s;
        s.includeLogins = true;
        const std::string uri = orq::exportUriList({&p}, s);
        std::optional<orq::ProxyEntry> back = orq::readProxyLine(uri.substr(0, uri.size() - 1));
        if (!back || back->host != e->host || back->port != e->port || back->login != e->login ||
            back->password != e->password)
            std::abort();
    }

    for (const orq::ProxyDocument& d :
         {orq::readProxyJson(text), orq::readClashProxies(text), orq::readProxyCsv(text)}) {
        if (!d.recognised && (!d.entries.empty() || d.skipped != 0)) std::abort();
        for (const orq::ProxyEntry& e : d.entries) checkEntry(e);
        if (d.firstSkipped.size() > orq::kQuotedItemLength + 3) std::abort();
    }
    return 0;
}
