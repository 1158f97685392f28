#include "proxylist/PageFinder.h"

#include <cstdlib>

#include "proxylist/EntryPass.h"
#include "proxylist/IpPortScan.h"
#include "proxylist/ReferenceTable.h"
#include "proxylist/TablePass.h"

namespace orq {

namespace {

uint64_t absolutePort(uint32_t port) {
    int64_t v = int32_t(port);
    return uint64_t(v < 0 ? -v : v);
}

bool below256(const uint32_t n[4]) {
    return n[0] < 256 && n[1] < 256 && n[2] < 256 && n[3] < 256;
}

// The location from text with the source's country choice; a vocabulary match without a
// canonical row keeps the cleaned text as its name.
Location finderLocation(const CountryLookup* countries, const SourceRule& source,
                        const std::string& text) {
    Location location;
    if (!countries) return location;
    const std::string* choice = source.countriesMode == 1 ? &source.countries : nullptr;
    if (countries->lookup(text, choice, location) == CountryLookup::Match::NoCanonicalRow)
        location = Location{"", "", text};
    return location;
}

FoundProxy newProxy(std::string host, uint32_t port, Location location) {
    FoundProxy p;
    p.host = std::move(host);
    p.port = port;
    p.location = std::move(location);
    return p;
}

// The scan of a one-column IP:PORT cell (with the row's location) or of the whole page.
size_t finderScan(std::string_view text, const Location& location, ProxyBatch& batch,
                  bool addNothing) {
    size_t added = 0;
    scanIpPort(text, [&](const IpPortMatch& m) {
        if (batch.full()) return false;
        if (addNothing) return true;
        uint64_t port = absolutePort(m.numbers[4]);
        if (port < 65536 && below256(m.numbers) && !batch.contains(m.host, uint32_t(port))) {
            batch.add(newProxy(m.host, uint32_t(port), location));
            ++added;
        }
        return true;
    });
    return added;
}

size_t tableForm(std::string_view page, const SourceRule& source, const CountryLookup* countries,
                 ProxyBatch& batch) {
    TableColumns columns{source.ipColumn, source.portColumn, source.locationColumn,
                         source.readLocations};
    size_t added = 0;
    scanTableRows(page, columns, [&](const TableRow& row) {
        if (batch.full()) return false;
        Location location;
        if (row.hasLocation) location = finderLocation(countries, source, row.locationText);
        if (row.ipText.empty()) return true;
        if (source.ipColumn == source.portColumn) {
            added += finderScan(row.ipText, location, batch, false);
            return true;
        }
        uint64_t port = absolutePort(row.hasPort ? portFromText(row.portText) : 0);
        if (source.defaultPort > 0 && (port < 1 || port > 65535))
            port = uint32_t(source.defaultPort);
        uint32_t quad[4];
        if (port < 1 || port > 65535 || !readDottedQuad(row.ipText, quad)) return true;
        if (source.countriesMode == 1 && location.name.empty()) return true;
        // The duplicate test uses the normalised host, as stored: a cell written with
        // leading zeros or text after the address must not add the same proxy again on
        // every update.
        std::string host = dottedHost(quad);
        if (batch.contains(host, uint32_t(port)) || !below256(quad)) return true;
        batch.add(newProxy(std::move(host), uint32_t(port), location));
        ++added;
        return true;
    });
    return added;
}

}  // namespace

SourceRule SourceRule::from(const FinderSource& s) {
    SourceRule f;
    f.url = s.url;
    f.ipColumn = std::atoi(s.ipColumn.c_str());
    f.portColumn = std::atoi(s.portColumn.c_str());
    f.locationColumn = std::atoi(s.locationColumn.c_str());
    f.countriesMode = std::atoi(s.countriesMode.c_str());
    f.defaultPort = std::atoi(s.defaultPort.c_str());
    f.countries = s.countries;
    f.readLocations = f.locationColumn > 0;
    return f;
}

size_t findProxiesInPage(std::string page, const SourceRule& source, const CountryLookup* countries,
                         ProxyBatch& batch, const HostResolver* resolver) {
    decodeCharacterReferences(page);
    if (source.ipColumn == 0) {
        // With a country choice the text form adds nothing: its proxies carry no location.
        if (source.countriesMode != 0) return finderScan(page, Location{}, batch, true);
        ImportTally tally;
        static const HostResolver system = resolveIpv4;
        EntryPass entries(batch, tally, resolver ? *resolver : system, true);
        if (entries.readDocument(page)) return tally.added;
        LineMarks marks(page);
        entries.readLines(page, marks);
        return tally.added + finderScan(page, Location{}, batch, false);
    }
    if (!containsNoCase(page, "<tr")) return 0;
    return tableForm(page, source, countries, batch);
}

}  // namespace orq
