#include "proxylist/SourceHealth.h"

#include <charconv>
#include <vector>

#include "core/DataFile.h"
#include "core/SplitText.h"

namespace orq {

namespace {

constexpr std::string_view kHeader = "ORVANDELQUISTRAM SOURCE HEALTH 1";
// Larger files are not a history this program wrote.
constexpr size_t kMaxFileBytes = 16u << 20;
constexpr size_t kMaxUrlBytes = 4096;
constexpr size_t kMaxFailureBytes = 64;

template <typename T>
bool readNumber(std::string_view text, T& out) {
    if (text.empty() || text.size() > 20) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size();
}

// A page that came with a status outside 2xx (a 404 or 500 error page).
bool statusIsError(long status) {
    return status != 0 && (status < 200 || status > 299);
}

bool fitsOnALine(std::string_view text) {
    return text.find_first_of("\t\r\n") == std::string_view::npos;
}

}  // namespace

std::string SourceOutcome::resultText() const {
    if (ok) {
        const std::string counts =
            "FOUND " + std::to_string(found) + ", ADDED " + std::to_string(added);
        return statusIsError(httpStatus) ? "HTTP " + std::to_string(httpStatus) + ", " + counts
                                         : counts;
    }
    return "FAILED: " + failure;
}

std::string SourceHealth::serialize(const std::map<std::string, SourceOutcome>& entries) {
    std::string text(kHeader);
    text += '\n';
    for (const auto& [url, o] : entries) {
        if (url.empty() || url.size() > kMaxUrlBytes || !fitsOnALine(url)) continue;
        const std::string failure =
            fitsOnALine(o.failure) && o.failure.size() <= kMaxFailureBytes ? o.failure : "";
        text += std::to_string(o.when) + '\t' + (o.ok ? "1" : "0") + '\t' +
                std::to_string(o.found) + '\t' + std::to_string(o.added) + '\t' + failure + '\t' +
                url;
        // Only an error status is written, so the lines of ordinary pages stay as they were.
        if (statusIsError(o.httpStatus) && o.httpStatus < 1000)
            text += '\t' + std::to_string(o.httpStatus);
        text += '\n';
    }
    return text;
}

std::map<std::string, SourceOutcome> SourceHealth::parse(std::string_view text) {
    std::map<std::string, SourceOutcome> entries;
    size_t pos = 0;
    bool first = true;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        std::string_view line =
            text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        pos = nl == std::string_view::npos ? text.size() : nl + 1;
        if (first) {
            if (line != kHeader) return {};
            first = false;
            continue;
        }
        std::vector<std::string_view> f = splitAt(line, '\t');
        if (f.size() != 6 && f.size() != 7) continue;
        SourceOutcome o;
        if (f.size() == 7 && (!readNumber(f[6], o.httpStatus) || o.httpStatus >= 1000)) continue;
        if (!readNumber(f[0], o.when) || (f[1] != "0" && f[1] != "1") ||
            !readNumber(f[2], o.found) || !readNumber(f[3], o.added))
            continue;
        if (f[4].size() > kMaxFailureBytes || f[5].empty() || f[5].size() > kMaxUrlBytes) continue;
        o.ok = f[1] == "1";
        o.failure = std::string(f[4]);
        entries[std::string(f[5])] = o;
    }
    return entries;
}

void SourceHealth::load() {
    std::map<std::string, SourceOutcome> entries;
    if (!m_path.empty()) {
        std::string bytes;
        int error = 0;
        if (readWholeFile(m_path, bytes, error) == ReadResult::Ok && bytes.size() <= kMaxFileBytes)
            entries = parse(bytes);
    }
    std::lock_guard lock(m_mutex);
    m_entries = std::move(entries);
    m_changed = false;
}

bool SourceHealth::saveIfChanged() {
    std::lock_guard saving(m_saveMutex);
    std::string text;
    {
        std::lock_guard lock(m_mutex);
        if (!m_changed || m_path.empty()) return true;
        text = serialize(m_entries);
        m_changed = false;
    }
    int error = 0;
    if (writeFileAtomically(m_path, text, error)) return true;
    std::lock_guard lock(m_mutex);
    m_changed = true;  // try again with the next save
    return false;
}

void SourceHealth::record(const std::string& url, const SourceOutcome& outcome) {
    std::lock_guard lock(m_mutex);
    m_entries[url] = outcome;
    m_changed = true;
}

std::optional<SourceOutcome> SourceHealth::outcome(const std::string& url) const {
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(url);
    if (it == m_entries.end()) return std::nullopt;
    return it->second;
}

size_t SourceHealth::size() const {
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

void SourceHealth::retainOnly(const std::set<std::string>& urls) {
    std::lock_guard lock(m_mutex);
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (urls.count(it->first)) {
            ++it;
        } else {
            it = m_entries.erase(it);
            m_changed = true;
        }
    }
}

}  // namespace orq
