#include "core/ProxyFactsStore.h"

#include <charconv>
#include <filesystem>
#include <vector>

#include "core/DataFile.h"
#include "core/SplitText.h"

namespace orq {

namespace {

constexpr std::string_view kHeader = "ORVANDELQUISTRAM PROXY FACTS 1";
constexpr size_t kMaxFieldBytes = 300;

template <typename T>
bool readNumber(std::string_view text, T& out) {
    if (text.empty() || text.size() > 20) return false;
    const bool negative = text.front() == '-';
    for (char c : negative ? text.substr(1) : text)
        if (c < '0' || c > '9') return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size();
}

// A field that can stand between tabs on one line.
bool plainField(std::string_view text) {
    return text.size() <= kMaxFieldBytes && text.find_first_of("\t\r\n") == std::string_view::npos;
}

bool readResult(std::string_view text, CheckResult& out) {
    const std::vector<std::string_view> f = splitAt(text, ':');
    if (f.size() != 4 || (f[1] != "0" && f[1] != "1")) return false;
    out.good = f[1] == "1";
    return readNumber(f[0], out.when) && readNumber(f[2], out.responseMs) &&
           readNumber(f[3], out.speedKiBs);
}

bool readLine(std::string_view line, std::string& key, ProxyFacts& facts) {
    const std::vector<std::string_view> f = splitAt(line, '\t');
    if (f.size() != 8 || f[0].empty()) return false;
    // The results may run longer than a plain field.
    for (size_t i = 0; i < 7; ++i)
        if (!plainField(f[i])) return false;
    uint32_t site = 0;
    if (!readNumber(f[4], facts.speedKiBs) || !readNumber(f[5], site) || site > 4 ||
        !readNumber(f[6], facts.siteStatus))
        return false;
    key = std::string(f[0]);
    facts.exitAddress = std::string(f[1]);
    facts.exitCountry = std::string(f[2]);
    facts.reportedCountry = std::string(f[3]);
    facts.site = SiteResult(site);
    if (!f[7].empty()) {
        for (std::string_view item : splitAt(f[7], ',')) {
            CheckResult r;
            if (!readResult(item, r)) return false;
            facts.add(r);
        }
    }
    return true;
}

}  // namespace

ProxyFactsStore::ProxyFactsStore(std::string dataDir) : m_dataDir(std::move(dataDir)) {}

std::string ProxyFactsStore::filePath() const {
    return m_dataDir + "/" + kFileName;
}

std::string ProxyFactsStore::serialize(const std::map<std::string, ProxyFacts>& entries) {
    std::string text(kHeader);
    text += '\n';
    for (const auto& [key, f] : entries) {
        if (key.empty() || !plainField(key) || !plainField(f.exitAddress) ||
            !plainField(f.exitCountry) || !plainField(f.reportedCountry))
            continue;
        text += key + '\t' + f.exitAddress + '\t' + f.exitCountry + '\t' + f.reportedCountry +
                '\t' + std::to_string(f.speedKiBs) + '\t' + std::to_string(int(f.site)) + '\t' +
                std::to_string(f.siteStatus) + '\t';
        bool first = true;
        for (const CheckResult& r : f.history) {
            if (!first) text += ',';
            first = false;
            text += std::to_string(r.when) + ':' + (r.good ? '1' : '0') + ':' +
                    std::to_string(r.responseMs) + ':' + std::to_string(r.speedKiBs);
        }
        text += '\n';
    }
    return text;
}

bool ProxyFactsStore::parse(std::string_view text, std::map<std::string, ProxyFacts>& out,
                            bool& damaged) {
    out.clear();
    damaged = false;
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
        std::string key;
        ProxyFacts facts;
        if (!readLine(line, key, facts)) {
            damaged = true;
            continue;
        }
        out[key] = std::move(facts);
    }
    // An empty file was cut short before its header.
    if (first) return false;
    // A last line without its line feed was cut short.
    if (!text.empty() && text.back() != '\n') damaged = true;
    return true;
}

bool ProxyFactsStore::load(MessageSink& sink) {
    std::map<std::string, ProxyFacts> entries;
    bool whole = true;
    const LoadResult result =
        loadDataFile(filePath(), sink,
                     {"WRONG PROXIES.FACTS",
                      "PROXIES.FACTS IS DAMAGED: THE CHECK HISTORY OF SOME PROXIES IS LOST."},
                     [&](std::string_view bytes) {
                         bool damaged = false;
                         if (!parse(bytes, entries, damaged)) {
                             entries.clear();
                             return ParseResult::Wrong;
                         }
                         whole = !damaged;
                         return damaged ? ParseResult::Incomplete : ParseResult::Whole;
                     });
    std::lock_guard lock(m_mutex);
    m_entries = std::move(entries);
    ++m_generation;
    return result != LoadResult::Failed && whole;
}

bool ProxyFactsStore::save(MessageSink& sink) {
    if (m_dataDir.empty()) return true;
    std::string text;
    bool none = false;
    {
        std::lock_guard lock(m_mutex);
        text = serialize(m_entries);
        none = m_entries.empty();
    }
    // Nothing measured and no file yet: no file is made for nothing.
    std::error_code ec;
    if (none && !std::filesystem::exists(filePath(), ec)) return true;
    return saveDataFile(filePath(), text, sink);
}

uint64_t ProxyFactsStore::generation() const {
    std::lock_guard lock(m_mutex);
    return m_generation;
}

std::optional<ProxyFacts> ProxyFactsStore::facts(const std::string& key) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_entries.find(key);
    if (it == m_entries.end()) return std::nullopt;
    return it->second;
}

void ProxyFactsStore::update(const std::string& key,
                             const std::function<void(ProxyFacts&)>& change) {
    std::lock_guard lock(m_mutex);
    change(m_entries[key]);
    ++m_generation;
}

void ProxyFactsStore::retainOnly(const std::unordered_set<std::string>& keys) {
    std::lock_guard lock(m_mutex);
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        // The generation stays: a proxy deleted from the list is seen by its own file, and
        // its facts go with the next save.
        it = keys.count(it->first) ? std::next(it) : m_entries.erase(it);
    }
}

size_t ProxyFactsStore::size() const {
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

}  // namespace orq
