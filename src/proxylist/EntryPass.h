#pragma once
// The pass of an import, a paste and the finder's text form over the list forms other tools
// write (ProxyLineReader.h, ProxyDocumentReader.h), and the tally of what one import did.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "proxylist/HostResolver.h"
#include "proxylist/ProxyBatch.h"
#include "proxylist/ProxyLineReader.h"

namespace orq {

struct ImportTally {
    size_t added = 0;
    size_t known = 0;          // in the list before the import (repeats in the text are not)
    size_t skippedLines = 0;   // lines (or document items) that gave no proxy
    std::string firstSkipped;  // the first of them, cut to kQuotedItemLength
    size_t unresolved = 0;     // entries whose host name did not resolve

    void skip(std::string_view line);
};

// The import's closing message, e.g. "IMPORTED 3 PROXIE(S). 1 ALREADY IN THE LIST.
// 2 LINE(S) SKIPPED, THE FIRST: "xyz"."
std::string importSummary(const ImportTally& tally);

// Which lines of a text gave a proxy, for the count of skipped lines.
class LineMarks {
public:
    explicit LineMarks(std::string_view text);
    size_t count() const { return m_starts.size(); }
    std::string_view line(size_t index) const;
    void markUsed(size_t index) { m_used[index] = true; }
    // Marks the line that holds this offset of the text.
    void markOffset(size_t offset);
    // Counts every line that is neither used, blank nor a comment ("#", ";", "//"); in an
    // HTML page the lines with markup are passed over, their rows being the table pass's.
    void countSkipped(ImportTally& tally, bool html) const;

private:
    std::string_view m_text;
    std::vector<size_t> m_starts;
    std::vector<bool> m_used;
};

class EntryPass {
public:
    // Without a duplicate test (PASTE) every entry is added, as pasted lines always were.
    // The resolver is called from several threads at once.
    EntryPass(ProxyBatch& batch, ImportTally& tally, const HostResolver& resolver,
              bool duplicateTest);

    // A JSON list, a Clash "proxies:" list or this program's CSV: its entries are added and
    // true returned (such a text gets no other pass).
    bool readDocument(std::string_view text);
    // Every line in one of the forms of readProxyLine adds its entry, is marked and is
    // blanked in the text, so the IP:PORT scan does not read its address again (without its
    // login and type).
    void readLines(std::string& text, LineMarks& marks, const Location& location = {});
    // One entry: its name resolved (once per name), the duplicate test, the list's limit.
    // False once the list is full.
    bool add(ProxyEntry entry, const Location& location);

    // Names are looked up by this many threads at once.
    static constexpr size_t kResolverThreads = 16;

private:
    void resolveAll(const std::vector<ProxyEntry>& entries);
    void addAll(std::vector<ProxyEntry> entries, const Location& location);

    ProxyBatch& m_batch;
    ImportTally& m_tally;
    const HostResolver& m_resolver;
    bool m_duplicateTest;
    std::unordered_map<std::string, std::optional<std::string>> m_resolved;
};

// Whether a text is an HTML page rather than a list.
bool looksLikeHtml(std::string_view text);

}  // namespace orq
