#pragma once
// The proxy list: the one collection of Proxy entries of the process, with proxies.dat.
//
// Entries are shared pointers so a worker thread that got an entry from the store keeps it
// alive while the user deletes it. One mutex serialises every operation on the sequence; no
// operation calls out to other code while holding it, and the proxy store and the chain store
// never hold their locks at the same time.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/MessageSink.h"
#include "core/Records.h"

namespace orq {

class ChainStore;

// What parsing proxies.dat found.
// What parsing proxies.dat found: Incomplete for a file that ends before its count of entries.
enum class ProxyFileStatus { Ok, Incomplete, WrongHeader };

// Parses the bytes of proxies.dat into entries (file order). A file that ends early keeps the
// entry being read, with blank values for the missing fields, and stops there (Incomplete).
ProxyFileStatus parseProxiesFile(std::string_view bytes, std::vector<ProxyPtr>& out);
// The bytes of proxies.dat for these entries; passwords are sealed (left plain only for a
// comparison that never leaves memory).
std::string serializeProxiesFile(const std::vector<ProxyPtr>& entries, bool sealPasswords = true);

class ProxyStore {
public:
    // The store holds at most this many entries.
    static constexpr size_t kMaxEntries = 55556;
    static constexpr const char* kHeader = "ORVANDELQUISTRAM 1.DAT1";

    ProxyStore(std::string dataDir, MessageSink& messages);
    ProxyStore(const ProxyStore&) = delete;
    ProxyStore& operator=(const ProxyStore&) = delete;

    // Needed by chainsUsing and deleteUnusedBadProxies; without it no proxy counts as used.
    void setChainStore(const ChainStore* chains);
    std::string filePath() const;

    size_t count() const;
    // True while one more entry may be added on the user's or the finder's behalf.
    bool canAdd() const;
    // Null when the index is out of range.
    ProxyPtr at(size_t index) const;
    ProxyPtr findById(int32_t id) const;
    // A copy of the sequence, for iterating without holding the store's lock.
    std::vector<ProxyPtr> snapshot() const;
    // Runs f under the store's lock, for edits that must not overlap adds and removes.
    // f must not call back into the store.
    template <typename F>
    void withLock(F&& f) const {
        std::lock_guard lock(m_mutex);
        f();
    }

    // Appends a new entry with every field of `fields` (random-link marker and filter
    // included) and id = highest id + 1. No size check: callers acting for the user or the
    // finder ask canAdd() first, or use addIfRoom.
    ProxyPtr addNew(const Proxy& fields);
    // As addNew, but checks the size limit under the same lock; null when the store is full.
    ProxyPtr addIfRoom(const Proxy& fields);
    // As addIfRoom for each entry in order, under one lock and with the highest id found
    // once, so a large import stays linear. Returns how many were added.
    size_t addAllIfRoom(const std::vector<Proxy>& entries);
    // Appends a copy of the entry (constructor fields only, marker 0) with a new id and
    // returns that id.
    int32_t duplicate(const Proxy& entry);
    // Removes and returns the entry at the index; null when out of range.
    ProxyPtr removeAt(size_t index);
    // Removes the entry, found by identity; an entry not in the store is ignored.
    void deleteEntry(const Proxy* entry);
    void deleteEntry(const ProxyPtr& entry) { deleteEntry(entry.get()); }
    // Deletes many entries in one pass (a large selection); returns how many were found.
    size_t deleteEntries(const std::vector<ProxyPtr>& entries);

    // Appends, in store order, every ordinary entry (marker 0) passing all three masks. A mask
    // of -1 passes everything; any other mask passes when it shares a bit with the value.
    void collectCandidates(int32_t typeMask, int32_t anonymityMask, int32_t stateMask,
                           std::vector<ProxyPtr>& out) const;
    // Appends every chain whose link ids contain the id, in chain store order, each once.
    void chainsUsing(int32_t id, std::vector<ChainPtr>& out) const;
    // Deletes every BAD entry that no chain uses; returns how many went.
    size_t deleteUnusedBadProxies();

    // Reads proxies.dat. False when it is missing (silently) or cannot be read (message, the
    // file is kept beside as .bad and the list stays as it was).
    bool load();
    bool save();
    // save() reporting a failure through `messages` instead of the store's own sink.
    bool save(MessageSink& messages);
    // Changes whenever what save() would write changes (the periodic save compares it).
    uint64_t contentHash() const;
    void clear();

private:
    int32_t nextIdLocked() const;
    ProxyPtr appendLocked(const Proxy& fields);

    std::string m_dataDir;
    MessageSink& m_messages;
    const ChainStore* m_chains = nullptr;
    mutable std::mutex m_mutex;
    std::vector<ProxyPtr> m_entries;
    // Highest id present, recomputed after a removal; keeps adding thousands of entries from
    // an import linear.
    mutable int32_t m_highestId = 0;
    mutable bool m_highestIdStale = false;
};

// Copies the constructor fields of a proxy (what a duplicate shares with its original).
void copyConstructorFields(const Proxy& from, Proxy& to);

}  // namespace orq
