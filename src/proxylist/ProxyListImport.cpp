#include "proxylist/ProxyListImport.h"

#include <cstdlib>
#include <vector>

#include "core/DataFile.h"
#include "core/MessageSink.h"
#include "core/UiNotifier.h"
#include "proxylist/EntryPass.h"
#include "proxylist/IpPortScan.h"
#include "proxylist/ReferenceTable.h"
#include "proxylist/TablePass.h"

namespace orq {

namespace {

// "Made non-negative": the port read as a signed 32-bit number, then its absolute value
// (computed wide, so the lowest value does not stay negative).
uint64_t nonNegativePort(uint32_t port) {
    int64_t signedPort = int32_t(port);
    return uint64_t(signedPort < 0 ? -signedPort : signedPort);
}

Location importLocation(const CountryLookup* countries, std::string_view text) {
    Location location;
    if (countries) countries->lookup(text, nullptr, location);
    return location;
}

FoundProxy ordinaryProxy(std::string host, uint32_t port, const Location& location) {
    FoundProxy p;
    p.host = std::move(host);
    p.port = port;
    p.location = location;
    return p;
}

// The import's IP:PORT scan: duplicate test on the normalised host, port made non-negative.
// With marks, the line of every proxy added or known is marked.
size_t importScan(std::string_view text, const Location& location, ProxyBatch& batch,
                  ImportTally& tally, LineMarks* marks = nullptr) {
    size_t added = 0;
    scanIpPort(text, [&](const IpPortMatch& m) {
        if (batch.full()) return false;
        uint64_t port = nonNegativePort(m.numbers[4]);
        if (port > 65535) return true;
        if (batch.contains(m.host, uint32_t(port))) {
            // A repeat of this import (the table pass reads a page's addresses first) is
            // not one the list had.
            if (batch.inList(m.host, uint32_t(port))) ++tally.known;
            if (marks) marks->markOffset(m.start);
            return true;
        }
        if (m.numbers[0] < 256 && m.numbers[1] < 256 && m.numbers[2] < 256 && m.numbers[3] < 256) {
            batch.add(ordinaryProxy(m.host, uint32_t(port), location));
            ++added;
            if (marks) marks->markOffset(m.start);
        }
        return true;
    });
    tally.added += added;
    return added;
}

size_t importTablePass(std::string_view text, const ImportSettings& settings,
                       const CountryLookup* countries, ProxyBatch& batch, ImportTally& tally) {
    if (settings.ipColumn <= 0) return 0;  // no IP cell can be found
    TableColumns columns{settings.ipColumn, settings.portColumn, settings.locationColumn,
                         settings.takeLocations};
    size_t added = 0;
    scanTableRows(text, columns, [&](const TableRow& row) {
        if (batch.full()) return false;
        if (row.ipText.empty()) return true;
        Location location;
        if (row.hasLocation) location = importLocation(countries, row.locationText);
        if (settings.ipColumn == settings.portColumn) {
            added += importScan(row.ipText, location, batch, tally);
            return true;
        }
        uint64_t port = nonNegativePort(row.hasPort ? portFromText(row.portText) : 0);
        uint32_t quad[4];
        if (port < 1 || port > 65535 || !readDottedQuad(row.ipText, quad)) return true;
        // Duplicates are found by the normalised host, as stored (see the finder).
        std::string host = dottedHost(quad);
        if (batch.contains(host, uint32_t(port))) {
            if (batch.inList(host, uint32_t(port))) ++tally.known;
            return true;
        }
        if (quad[0] > 255 || quad[1] > 255 || quad[2] > 255 || quad[3] > 255) return true;
        batch.add(ordinaryProxy(std::move(host), uint32_t(port), location));
        ++added;
        ++tally.added;
        return true;
    });
    return added;
}

const HostResolver& systemResolver() {
    static const HostResolver resolver = resolveIpv4;
    return resolver;
}

const HostResolver& noResolver() {
    static const HostResolver resolver = [](const std::string&) {
        return std::optional<std::string>();
    };
    return resolver;
}

const HostResolver& chosenResolver(const ImportSettings& settings, const HostResolver* resolver) {
    if (!settings.resolveNames) return noResolver();
    return resolver ? *resolver : systemResolver();
}

// Splits at every "\n"; a "\r" before it is dropped, as text mode does.
std::vector<std::string_view> textLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        size_t end = nl == std::string_view::npos ? text.size() : nl;
        std::string_view line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        pos = nl + 1;
    }
    return lines;
}

// atoi: white space, a sign, digits; anything else reads as 0.
int readFlag(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && value < 1000000000)
        value = value * 10 + (text[i++] - '0');
    return int(negative ? -value : value);
}

uint8_t anonymityFromText(std::string_view text) {
    if (text == "TRANSPARENT") return kAnonTransparent;
    if (text == "ANONYMOUS") return kAnonAnonymous;
    if (text == "HIGH ANONYMOUS") return kAnonHigh;
    return kAnonTransparent;
}

void finishImport(ImportContext& context, const std::string& eventText, size_t added) {
    context.events.record(kEventUpdate, eventText);
    context.ui.post(ui::ProxyListChanged{});
    if (context.checkAutomatically && added > 0) context.ui.post(ui::CheckProxies{true});
}

std::string countText(const char* format, size_t count) {
    std::string text = format;
    text.replace(text.find("%d"), 2, std::to_string(count));
    return text;
}

}  // namespace

void ImportSettings::chooseIpPortFormat() {
    ipColumn = portColumn = locationColumn = 0;
    takeLocations = false;
}

void ImportSettings::chooseColumnFormat() {
    ipColumn = 1;
    portColumn = 2;
    locationColumn = 4;
    takeLocations = true;
}

void ImportSettings::clampColumns() {
    ipColumn = ipColumn <= 0 ? 0 : ipColumn > 50 ? 50 : ipColumn;
    portColumn = portColumn <= 0 ? 0 : portColumn > 50 ? 50 : portColumn;
    locationColumn = locationColumn <= 0 ? 1 : locationColumn > 50 ? 50 : locationColumn;
}

size_t importProxyText(std::string text, const ImportSettings& settings,
                       const CountryLookup* countries, ProxyBatch& batch, ImportTally* tally,
                       const HostResolver* resolver) {
    ImportTally local;
    ImportTally& t = tally ? *tally : local;
    const size_t before = t.added;
    decodeCharacterReferences(text);
    EntryPass entries(batch, t, chosenResolver(settings, resolver), true);
    if (entries.readDocument(text)) return t.added - before;
    LineMarks marks(text);
    entries.readLines(text, marks);
    importTablePass(text, settings, countries, batch, t);
    importScan(text, Location{}, batch, t, &marks);
    marks.countSkipped(t, looksLikeHtml(text));
    return t.added - before;
}

size_t pasteProxyText(std::string_view clipboard, ProxyBatch& batch, ImportTally* tally,
                      const HostResolver* resolver) {
    ImportTally local;
    ImportTally& t = tally ? *tally : local;
    const size_t before = t.added;
    std::string text(clipboard);
    EntryPass entries(batch, t, resolver ? *resolver : systemResolver(), false);
    if (entries.readDocument(text)) return t.added - before;
    LineMarks marks(text);
    entries.readLines(text, marks);
    scanIpPort(text, [&](const IpPortMatch& m) {
        if (batch.full()) return false;
        if (m.numbers[0] < 256 && m.numbers[1] < 256 && m.numbers[2] < 256 && m.numbers[3] < 256 &&
            m.numbers[4] < 65536) {
            batch.add(ordinaryProxy(m.host, m.numbers[4], Location{}));
            ++t.added;
            marks.markOffset(m.start);
        }
        return true;
    });
    marks.countSkipped(t, looksLikeHtml(text));
    return t.added - before;
}

WebProxyImport importWebProxyText(std::string_view text, const CountryLookup* countries,
                                  ProxyBatch& batch) {
    WebProxyImport result;
    for (std::string_view line : textLines(text)) {
        size_t sourceMark = line.find(";; ");
        if (sourceMark != std::string_view::npos && sourceMark > 0) {
            result.wrongFormat = true;
            break;
        }
        if (line.substr(0, 7) != "http://") continue;
        std::string_view fields[9];
        size_t pos = 0;
        bool complete = true;
        for (int i = 0; i < 9; ++i) {
            size_t sep = line.find("; ", pos);
            if (sep == std::string_view::npos || (i == 0 && sep < 3)) {
                complete = false;
                break;
            }
            fields[i] = line.substr(pos, sep - pos);
            pos = sep + 2;
        }
        if (!complete) continue;
        if (batch.full()) continue;
        FoundProxy p;
        p.state = kProxyGood;
        p.kind = kKindWeb;
        p.types = kTypeCgi;
        p.webUrl = std::string(fields[0]);
        p.addBefore = uint8_t(readFlag(fields[1]));
        p.addBeforeText = std::string(fields[2]);
        p.addAfter = uint8_t(readFlag(fields[3]));
        p.addAfterText = std::string(fields[4]);
        p.removeFlag = uint8_t(readFlag(fields[5]));
        p.removeText = std::string(fields[6]);
        p.location = importLocation(countries, fields[7]);
        p.anonymity = anonymityFromText(fields[8]);
        batch.add(std::move(p));
        ++result.added;
    }
    return result;
}

std::optional<std::string> readTextFile(const std::string& path) {
    std::string bytes;
    int error = 0;
    if (readWholeFile(path, bytes, error) != ReadResult::Ok) return std::nullopt;
    return textModeText(bytes);
}

std::string textModeText(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size() + 1);
    for (std::string_view line : textLines(bytes)) {
        text.append(line);
        text += '\n';
    }
    return text;
}

size_t importProxies(std::string text, const ImportSettings& settings, ImportContext& context) {
    ProxyBatch batch;
    context.list.prepare(batch);
    ImportTally tally;
    importProxyText(std::move(text), settings, context.countries, batch, &tally, context.resolver);
    size_t added = context.list.append(batch.proxies());
    finishImport(context, countText("IMPORTED %d PROXIE(S).", added), added);
    tally.added = added;
    context.messages.showMessage(kImportTitle, importSummary(tally));
    return added;
}

std::optional<size_t> importProxyFile(const std::string& path, const ImportSettings& settings,
                                      ImportContext& context) {
    std::optional<std::string> text = readTextFile(path);
    if (!text) return std::nullopt;
    return importProxies(std::move(*text), settings, context);
}

std::optional<size_t> importWebProxyFile(const std::string& path, ImportContext& context) {
    std::optional<std::string> text = readTextFile(path);
    if (!text) return std::nullopt;
    ProxyBatch batch;
    context.list.prepare(batch);
    WebProxyImport result = importWebProxyText(*text, context.countries, batch);
    // The proxies of the lines before a wrong one stay, and the event counts them.
    size_t added = context.list.append(batch.proxies());
    if (result.wrongFormat)
        context.messages.showMessage("ERROR! WRONG FILE FORMAT.",
                                     "MAKE SURE IT'S A FILE WITH CGI PROXIES");
    finishImport(context, countText("IMPORTED %d CGI PROXIE(S).", added), added);
    return added;
}

size_t pasteProxies(std::string_view clipboardText, ProxyListTarget& list, ImportTally* tally,
                    const HostResolver* resolver) {
    ProxyBatch batch;
    list.prepare(batch);
    ImportTally local;
    ImportTally& t = tally ? *tally : local;
    pasteProxyText(clipboardText, batch, &t, resolver);
    t.added = list.append(batch.proxies());
    return t.added;
}

}  // namespace orq
