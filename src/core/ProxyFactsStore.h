#pragma once
// The facts of every proxy (core/ProxyFacts.h), keyed by "host:port", with their side file
// "proxies.facts" in the data directory. proxies.dat keeps its layout; this file is written
// whole through a temporary file renamed over the old one. A damaged file is reported and
// kept aside; what could be read of it is used, and the proxy list is never touched.
//
// File: the header line, then one line per proxy of tab-separated fields: key, exit address,
// exit country, reported country, speed (KiB/s), site result (0..4), site status, and the
// results, oldest first, as "when:good:ms:kibs" joined by ",".

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "core/ProxyFacts.h"

namespace orq {

class MessageSink;

class ProxyFactsStore {
public:
    static constexpr const char* kFileName = "proxies.facts";

    // An empty data directory keeps the facts in memory only.
    explicit ProxyFactsStore(std::string dataDir = {});
    ProxyFactsStore(const ProxyFactsStore&) = delete;
    ProxyFactsStore& operator=(const ProxyFactsStore&) = delete;

    std::string filePath() const;
    // Reads the file; a missing one is an empty store. False when it could not be read whole
    // (said through the sink).
    bool load(MessageSink& sink);
    bool save(MessageSink& sink);
    // Changes whenever what save() would write changes.
    uint64_t generation() const;

    // May be called from any thread.
    std::optional<ProxyFacts> facts(const std::string& key) const;
    void update(const std::string& key, const std::function<void(ProxyFacts&)>& change);
    // Forgets the addresses that are no longer in the proxy list (the generation stays).
    void retainOnly(const std::unordered_set<std::string>& keys);
    size_t size() const;

    // The file's text, and its reading: false for a text that is not this file at all;
    // `damaged` tells whether lines had to be skipped.
    static std::string serialize(const std::map<std::string, ProxyFacts>& entries);
    static bool parse(std::string_view text, std::map<std::string, ProxyFacts>& out, bool& damaged);

private:
    std::string m_dataDir;
    mutable std::mutex m_mutex;
    std::map<std::string, ProxyFacts> m_entries;
    uint64_t m_generation = 0;
};

}  // namespace orq
