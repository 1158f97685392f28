#pragma once
// What the last update of each proxy finder source gave: proxies found and added, or why the
// page could not be read, and when. Lets the user see which pages have gone dead.
//
// Kept in a small file of its own in the data directory ("sources.health"), keyed by URL, so
// the fixed layout of settings.dat stays untouched. A missing or damaged file is an empty
// history; a damaged line is skipped.

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace orq {

// Why a source could not be read.
inline constexpr const char* kHealthWrongUrl = "WRONG URL";
inline constexpr const char* kHealthHostNotFound = "HOST NOT FOUND";
inline constexpr const char* kHealthConnectionFailed = "CONNECTION FAILED";
inline constexpr const char* kHealthNoAnswer = "NO ANSWER";
inline constexpr const char* kHealthTlsFailure = "CERTIFICATE OR TLS FAILURE";

struct SourceOutcome {
    int64_t when = 0;  // seconds since 1970
    bool ok = false;
    size_t found = 0;  // distinct proxies the page holds
    size_t added = 0;  // of those, new to the proxy list
    std::string failure;
    long httpStatus = 0;  // of the page read; 0 when unknown
    bool operator==(const SourceOutcome&) const = default;

    // "FOUND 12, ADDED 3", "HTTP 404, FOUND 0, ADDED 0" for a page that came with an error
    // status, or "FAILED: HOST NOT FOUND".
    std::string resultText() const;
};

class SourceHealth {
public:
    static constexpr const char* kFileName = "sources.health";

    // An empty path keeps the history in memory only.
    explicit SourceHealth(std::string path = {}) : m_path(std::move(path)) {}

    void load();
    // Writes the file when something changed since the last load or save.
    bool saveIfChanged();

    // May be called from any thread.
    void record(const std::string& url, const SourceOutcome& outcome);
    std::optional<SourceOutcome> outcome(const std::string& url) const;
    size_t size() const;
    // Forgets the URLs that are no longer sources.
    void retainOnly(const std::set<std::string>& urls);

    // The file's text and its reading (damaged lines skipped; a wrong first line: nothing).
    static std::string serialize(const std::map<std::string, SourceOutcome>& entries);
    static std::map<std::string, SourceOutcome> parse(std::string_view text);

private:
    std::string m_path;
    mutable std::mutex m_mutex;
    std::mutex m_saveMutex;  // one save at a time, so an older text never lands last
    std::map<std::string, SourceOutcome> m_entries;
    bool m_changed = false;
};

}  // namespace orq
