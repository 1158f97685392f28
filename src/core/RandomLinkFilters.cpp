#include "core/RandomLinkFilters.h"

#include <charconv>
#include <filesystem>
#include <functional>
#include <unordered_map>

#include "core/DataFile.h"
#include "core/ProxyStore.h"
#include "core/SplitText.h"

namespace orq {

namespace {

constexpr std::string_view kHeader = "ORVANDELQUISTRAM RANDOM LINK FILTERS 1";

template <typename T>
bool readNumber(std::string_view text, T& out) {
    if (text.empty() || text.size() > 10 || text.front() == '-' || text.front() == '+')
        return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size();
}

// The placeholders' conditions, read under the store's lock (the chain editor writes them
// under it).
std::string textOf(const ProxyStore& store) {
    const std::vector<ProxyPtr> entries = store.snapshot();
    std::string text;
    store.withLock([&] { text = serializeRandomLinkFilters(entries); });
    return text;
}

std::string pathIn(const std::string& dataDir) {
    return dataDir + "/" + kRandomLinkFiltersFileName;
}

}  // namespace

std::string serializeRandomLinkFilters(const std::vector<ProxyPtr>& entries) {
    std::string text(kHeader);
    text += '\n';
    for (const ProxyPtr& p : entries) {
        if (!p || !p->isPlaceholder()) continue;
        const ProxyFilter& f = p->filter;
        if (f.fasterThanKiBs == 0 && !f.siteOkOnly) continue;
        text += std::to_string(p->id) + '\t' + std::to_string(f.fasterThanKiBs) + '\t' +
                (f.siteOkOnly ? '1' : '0') + '\n';
    }
    return text;
}

bool applyRandomLinkFilters(std::string_view text, const std::vector<ProxyPtr>& entries,
                            bool& damaged) {
    damaged = false;
    std::unordered_map<int32_t, Proxy*> placeholders;
    for (const ProxyPtr& p : entries)
        if (p && p->isPlaceholder()) placeholders.emplace(p->id, p.get());
    size_t pos = 0;
    bool first = true;
    while (pos < text.size()) {
        const size_t nl = text.find('\n', pos);
        const std::string_view line =
            text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        pos = nl == std::string_view::npos ? text.size() : nl + 1;
        if (first) {
            if (line != kHeader) return false;
            first = false;
            continue;
        }
        if (line.empty()) continue;
        const std::vector<std::string_view> f = splitAt(line, '\t');
        int32_t id = 0;
        uint32_t kibs = 0;
        if (f.size() != 3 || !readNumber(f[0], id) || !readNumber(f[1], kibs) ||
            (f[2] != "0" && f[2] != "1")) {
            damaged = true;
            continue;
        }
        // A line of a link that is gone is dropped with the next save.
        const auto it = placeholders.find(id);
        if (it == placeholders.end()) continue;
        it->second->filter.fasterThanKiBs = kibs;
        it->second->filter.siteOkOnly = f[2] == "1";
    }
    if (first) return false;
    if (!text.empty() && text.back() != '\n') damaged = true;
    return true;
}

bool loadRandomLinkFilters(const std::string& dataDir, ProxyStore& store, MessageSink& sink) {
    const std::vector<ProxyPtr> entries = store.snapshot();
    bool whole = true;
    const LoadResult result = loadDataFile(
        pathIn(dataDir), sink,
        {"WRONG RANDOM-LINKS.FILTERS",
         "RANDOM-LINKS.FILTERS IS DAMAGED: SOME RANDOM LINKS LOST THEIR SPEED OR "
         "SITE CONDITION."},
        [&](std::string_view bytes) {
            bool damaged = false;
            bool ok = false;
            store.withLock([&] { ok = applyRandomLinkFilters(bytes, entries, damaged); });
            if (!ok) return ParseResult::Wrong;
            whole = !damaged;
            return damaged ? ParseResult::Incomplete : ParseResult::Whole;
        });
    return result != LoadResult::Failed && whole;
}

bool saveRandomLinkFilters(const std::string& dataDir, const ProxyStore& store, MessageSink& sink) {
    const std::string text = textOf(store);
    // No condition anywhere and no file yet: no file is made for nothing.
    std::error_code ec;
    if (text.size() == kHeader.size() + 1 && !std::filesystem::exists(pathIn(dataDir), ec))
        return true;
    return saveDataFile(pathIn(dataDir), text, sink);
}

uint64_t randomLinkFiltersHash(const ProxyStore& store) {
    return std::hash<std::string>{}(textOf(store));
}

}  // namespace orq
