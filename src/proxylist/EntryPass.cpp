#include "proxylist/EntryPass.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "proxylist/ProxyDocumentReader.h"
#include "proxylist/TablePass.h"

namespace orq {

namespace {

bool isCommentOrBlank(std::string_view line) {
    const size_t first = line.find_first_not_of(" \t\r\v\f");
    if (first == std::string_view::npos) return true;
    line = line.substr(first);
    return line[0] == '#' || line[0] == ';' || line.substr(0, 2) == "//";
}

}  // namespace

void ImportTally::skip(std::string_view line) {
    if (skippedLines++ == 0) {
        const size_t first = line.find_first_not_of(" \t");
        firstSkipped = quotedItem(first == std::string_view::npos ? line : line.substr(first));
    }
}

std::string importSummary(const ImportTally& t) {
    std::string text = "IMPORTED " + std::to_string(t.added) + " PROXIE(S).";
    text += " " + std::to_string(t.known) + " ALREADY IN THE LIST.";
    text += " " + std::to_string(t.skippedLines) + " LINE(S) SKIPPED";
    if (t.skippedLines > 0) text += ", THE FIRST: \"" + t.firstSkipped + "\"";
    text += ".";
    if (t.unresolved > 0)
        text += " " + std::to_string(t.unresolved) + " HOST NAME(S) NOT RESOLVED.";
    return text;
}

LineMarks::LineMarks(std::string_view text) : m_text(text) {
    size_t pos = 0;
    while (pos < text.size()) {
        m_starts.push_back(pos);
        const size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) break;
        pos = nl + 1;
    }
    m_used.assign(m_starts.size(), false);
}

std::string_view LineMarks::line(size_t index) const {
    const size_t start = m_starts[index];
    size_t end = index + 1 < m_starts.size() ? m_starts[index + 1] - 1 : m_text.size();
    std::string_view line = m_text.substr(start, end - start);
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

void LineMarks::markOffset(size_t offset) {
    auto it = std::upper_bound(m_starts.begin(), m_starts.end(), offset);
    if (it == m_starts.begin()) return;
    m_used[size_t(it - m_starts.begin()) - 1] = true;
}

void LineMarks::countSkipped(ImportTally& tally, bool html) const {
    for (size_t i = 0; i < m_starts.size(); ++i) {
        if (m_used[i]) continue;
        const std::string_view text = line(i);
        if (isCommentOrBlank(text)) continue;
        if (html && text.find('<') != std::string_view::npos) continue;
        tally.skip(text);
    }
}

EntryPass::EntryPass(ProxyBatch& batch, ImportTally& tally, const HostResolver& resolver,
                     bool duplicateTest)
    : m_batch(batch), m_tally(tally), m_resolver(resolver), m_duplicateTest(duplicateTest) {}

bool EntryPass::add(ProxyEntry entry, const Location& location) {
    if (m_batch.full()) return false;
    if (entry.hostIsName) {
        auto it = m_resolved.find(entry.host);
        if (it == m_resolved.end())
            it = m_resolved.emplace(entry.host, m_resolver(entry.host)).first;
        if (!it->second) {
            ++m_tally.unresolved;
            return true;
        }
        entry.host = *it->second;
    }
    if (m_duplicateTest && m_batch.contains(entry.host, entry.port)) {
        if (m_batch.inList(entry.host, entry.port)) ++m_tally.known;
        return true;
    }
    FoundProxy p;
    p.host = std::move(entry.host);
    p.port = entry.port;
    p.types = entry.types;
    p.login = std::move(entry.login);
    p.password = std::move(entry.password);
    p.location = location;
    m_batch.add(std::move(p));
    ++m_tally.added;
    return true;
}

void EntryPass::resolveAll(const std::vector<ProxyEntry>& entries) {
    std::vector<std::string> names;
    for (const ProxyEntry& e : entries)
        if (e.hostIsName && m_resolved.emplace(e.host, std::nullopt).second)
            names.push_back(e.host);
    if (names.empty()) return;
    // A list of many names would take as many round trips to the DNS server one by one.
    std::vector<std::optional<std::string>> addresses(names.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; (i = next++) < names.size();) addresses[i] = m_resolver(names[i]);
    };
    {
        std::vector<std::jthread> workers;
        const size_t count = std::min(names.size(), kResolverThreads) - 1;
        for (size_t i = 0; i < count; ++i) workers.emplace_back(work);
        work();
    }
    for (size_t i = 0; i < names.size(); ++i) m_resolved[names[i]] = std::move(addresses[i]);
}

void EntryPass::addAll(std::vector<ProxyEntry> entries, const Location& location) {
    resolveAll(entries);
    for (ProxyEntry& entry : entries)
        if (!add(std::move(entry), location)) break;
}

bool EntryPass::readDocument(std::string_view text) {
    ProxyDocument document = readProxyJson(text);
    if (!document.recognised) document = readClashProxies(text);
    if (!document.recognised) document = readProxyCsv(text);
    if (!document.recognised) return false;
    addAll(std::move(document.entries), Location{});
    if (document.skipped > 0) {
        m_tally.skip(document.firstSkipped);
        m_tally.skippedLines += document.skipped - 1;
    }
    return true;
}

void EntryPass::readLines(std::string& text, LineMarks& marks, const Location& location) {
    std::vector<ProxyEntry> entries;
    for (size_t i = 0; i < marks.count(); ++i) {
        const std::string_view line = marks.line(i);
        std::optional<ProxyEntry> entry = readProxyLine(line);
        if (!entry) continue;
        marks.markUsed(i);
        const size_t start = size_t(line.data() - text.data());
        std::fill_n(text.begin() + std::ptrdiff_t(start), line.size(), ' ');
        entries.push_back(std::move(*entry));
    }
    addAll(std::move(entries), location);
}

bool looksLikeHtml(std::string_view text) {
    return containsNoCase(text, "<tr") || containsNoCase(text, "<html") ||
           containsNoCase(text, "<body");
}

}  // namespace orq
