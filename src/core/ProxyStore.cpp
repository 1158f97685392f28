#include "core/ProxyStore.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <string_view>
#include <type_traits>
#include <unordered_set>

#include "core/BinaryFile.h"
#include "core/ChainStore.h"
#include "core/DataFile.h"
#include "core/NextId.h"
#include "core/RecordFields.h"
#include "core/SelectionMask.h"
#include "platform/SecretBox.h"

namespace orq {

namespace {

void copyAllFields(const Proxy& from, Proxy& to) {
    visitProxyFields([](FieldRole, auto& t, const auto& f) { field::copy(t, f); }, to, from);
    // A random link's conditions that proxies.dat has no room for (random-links.filters).
    to.filter.fasterThanKiBs = from.filter.fasterThanKiBs;
    to.filter.siteOkOnly = from.filter.siteOkOnly;
}

void writeEntry(BinaryWriter& w, const Proxy& p, bool sealPasswords) {
    visitProxyFields(
        [&](FieldRole role, const auto& value) {
            if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::string>) {
                const std::string_view text = field::storedText(value);
                // A password that could not be opened at load (another key) is written back
                // as it was read rather than sealed a second time.
                if (role == FieldRole::Secret && sealPasswords &&
                    !platform::isProtectedSecret(text))
                    w.text(platform::protectSecret(text));
                else
                    w.text(text);
            } else {
                field::write(w, value);
            }
        },
        p);
}

// Reads the fields in file order into a blank entry; false as soon as the data runs out (the
// fields read so far stay, the rest keep their blank values).
bool readEntry(BinaryReader& r, Proxy& p) {
    bool ok = true;
    visitProxyFields(
        [&](FieldRole role, auto& value) {
            if (!ok) return;
            ok = field::read(r, value);
            if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::string>) {
                std::string plain;
                // A sealed password that cannot be opened is kept sealed, so it is not lost.
                if (ok && role == FieldRole::Secret && !value.empty() &&
                    platform::unprotectSecret(value, plain))
                    value = std::move(plain);
            }
        },
        p);
    return ok;
}

}  // namespace

void copyConstructorFields(const Proxy& from, Proxy& to) {
    visitProxyFields(
        [](FieldRole role, auto& t, const auto& f) {
            if (role != FieldRole::LinkFilter) field::copy(t, f);
        },
        to, from);
}

ProxyFileStatus parseProxiesFile(std::string_view bytes, std::vector<ProxyPtr>& out) {
    BinaryReader r(bytes);
    if (!r.header(ProxyStore::kHeader)) return ProxyFileStatus::WrongHeader;
    uint32_t count = 0;
    if (!r.u32(count)) return ProxyFileStatus::Incomplete;
    // Every entry takes at least 90 bytes, so the bytes left bound the count; the loop stops at
    // the end of the data in any case.
    out.reserve(out.size() + std::min<size_t>(count, r.remaining() / 90 + 1));
    for (uint32_t i = 0; i < count; ++i) {
        if (r.atEnd()) return ProxyFileStatus::Incomplete;
        auto p = std::make_shared<Proxy>();
        bool whole = readEntry(r, *p);
        out.push_back(std::move(p));
        if (!whole) return ProxyFileStatus::Incomplete;
    }
    return ProxyFileStatus::Ok;
}

std::string serializeProxiesFile(const std::vector<ProxyPtr>& entries, bool sealPasswords) {
    BinaryWriter w;
    w.header(ProxyStore::kHeader);
    w.u32(static_cast<uint32_t>(entries.size()));
    for (const auto& p : entries) writeEntry(w, *p, sealPasswords);
    return w.take();
}

ProxyStore::ProxyStore(std::string dataDir, MessageSink& messages)
    : m_dataDir(std::move(dataDir)), m_messages(messages) {}

void ProxyStore::setChainStore(const ChainStore* chains) {
    m_chains = chains;
}

std::string ProxyStore::filePath() const {
    return m_dataDir + "/proxies.dat";
}

size_t ProxyStore::count() const {
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

bool ProxyStore::canAdd() const {
    return count() < kMaxEntries;
}

ProxyPtr ProxyStore::at(size_t index) const {
    std::lock_guard lock(m_mutex);
    return index < m_entries.size() ? m_entries[index] : nullptr;
}

ProxyPtr ProxyStore::findById(int32_t id) const {
    std::lock_guard lock(m_mutex);
    for (const auto& p : m_entries)
        if (p->id == id) return p;
    return nullptr;
}

std::vector<ProxyPtr> ProxyStore::snapshot() const {
    std::lock_guard lock(m_mutex);
    return m_entries;
}

int32_t ProxyStore::nextIdLocked() const {
    if (m_highestIdStale) {
        m_highestId = 0;
        for (const auto& p : m_entries) m_highestId = std::max(m_highestId, p->id);
        m_highestIdStale = false;
    }
    if (m_highestId < std::numeric_limits<int32_t>::max()) return std::max(m_highestId, 0) + 1;
    std::vector<int32_t> used;
    used.reserve(m_entries.size());
    for (const auto& p : m_entries) used.push_back(p->id);
    return nextIdAfter(m_highestId, std::move(used));
}

ProxyPtr ProxyStore::appendLocked(const Proxy& fields) {
    auto p = std::make_shared<Proxy>();
    copyAllFields(fields, *p);
    p->id = nextIdLocked();
    m_entries.push_back(p);
    m_highestId = std::max(m_highestId, p->id);
    return p;
}

ProxyPtr ProxyStore::addNew(const Proxy& fields) {
    std::lock_guard lock(m_mutex);
    return appendLocked(fields);
}

ProxyPtr ProxyStore::addIfRoom(const Proxy& fields) {
    std::lock_guard lock(m_mutex);
    if (m_entries.size() >= kMaxEntries) return nullptr;
    return appendLocked(fields);
}

size_t ProxyStore::addAllIfRoom(const std::vector<Proxy>& entries) {
    std::lock_guard lock(m_mutex);
    int32_t next = nextIdLocked();
    size_t added = 0;
    for (const Proxy& fields : entries) {
        if (m_entries.size() >= kMaxEntries) break;
        auto p = std::make_shared<Proxy>();
        copyAllFields(fields, *p);
        p->id = next++;
        m_entries.push_back(std::move(p));
        ++added;
    }
    // The next add must not hand out these ids again.
    if (added) m_highestId = std::max(m_highestId, next - 1);
    return added;
}

int32_t ProxyStore::duplicate(const Proxy& entry) {
    Proxy copy;
    copyConstructorFields(entry, copy);
    std::lock_guard lock(m_mutex);
    return appendLocked(copy)->id;
}

ProxyPtr ProxyStore::removeAt(size_t index) {
    std::lock_guard lock(m_mutex);
    if (index >= m_entries.size()) return nullptr;
    ProxyPtr p = std::move(m_entries[index]);
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(index));
    m_highestIdStale = true;
    return p;
}

void ProxyStore::deleteEntry(const Proxy* entry) {
    ProxyPtr gone;  // released after the lock, in case it is the last owner
    std::lock_guard lock(m_mutex);
    auto it = std::find_if(m_entries.begin(), m_entries.end(),
                           [entry](const ProxyPtr& p) { return p.get() == entry; });
    if (it == m_entries.end()) return;
    gone = std::move(*it);
    m_entries.erase(it);
    m_highestIdStale = true;
}

size_t ProxyStore::deleteEntries(const std::vector<ProxyPtr>& entries) {
    std::unordered_set<const Proxy*> doomed;
    for (const auto& p : entries) doomed.insert(p.get());
    std::vector<ProxyPtr> gone;
    std::lock_guard lock(m_mutex);
    auto keep = std::stable_partition(m_entries.begin(), m_entries.end(),
                                      [&](const ProxyPtr& p) { return !doomed.count(p.get()); });
    gone.assign(std::make_move_iterator(keep), std::make_move_iterator(m_entries.end()));
    m_entries.erase(keep, m_entries.end());
    m_highestIdStale = true;
    return gone.size();
}

void ProxyStore::collectCandidates(int32_t typeMask, int32_t anonymityMask, int32_t stateMask,
                                   std::vector<ProxyPtr>& out) const {
    std::lock_guard lock(m_mutex);
    for (const auto& p : m_entries) {
        if (p->randomLinkMarker != 0) continue;
        if (passesMask(typeMask, p->types) && passesMask(anonymityMask, p->anonymity) &&
            passesMask(stateMask, p->state.load()))
            out.push_back(p);
    }
}

void ProxyStore::chainsUsing(int32_t id, std::vector<ChainPtr>& out) const {
    if (!m_chains) return;
    for (const auto& chain : m_chains->snapshot()) {
        std::lock_guard lock(chain->mutex);
        if (std::find(chain->linkIds.begin(), chain->linkIds.end(), id) != chain->linkIds.end())
            out.push_back(chain);
    }
}

size_t ProxyStore::deleteUnusedBadProxies() {
    // Gather the ids the chains use first: the chain store's lock is never taken under ours.
    std::unordered_set<int32_t> used;
    if (m_chains) {
        for (const auto& chain : m_chains->snapshot()) {
            std::lock_guard lock(chain->mutex);
            used.insert(chain->linkIds.begin(), chain->linkIds.end());
        }
    }
    std::vector<ProxyPtr> gone;
    std::lock_guard lock(m_mutex);
    auto keep = std::stable_partition(m_entries.begin(), m_entries.end(), [&](const ProxyPtr& p) {
        return !(p->state.load() == kProxyBad && !used.count(p->id));
    });
    gone.assign(std::make_move_iterator(keep), std::make_move_iterator(m_entries.end()));
    m_entries.erase(keep, m_entries.end());
    m_highestIdStale = true;
    return gone.size();
}

bool ProxyStore::load() {
    std::vector<ProxyPtr> entries;
    const LoadResult result =
        loadDataFile(filePath(), m_messages,
                     {"WRONG PROXIES.DAT",
                      "PROXIES.DAT ENDS TOO EARLY: ONLY THE PROXIES BEFORE ITS END WERE LOADED."},
                     [&](std::string_view bytes) {
                         switch (parseProxiesFile(bytes, entries)) {
                             case ProxyFileStatus::Ok:
                                 return ParseResult::Whole;
                             case ProxyFileStatus::Incomplete:
                                 return ParseResult::Incomplete;
                             case ProxyFileStatus::WrongHeader:
                                 break;
                         }
                         return ParseResult::Wrong;
                     });
    if (result != LoadResult::Loaded) return false;
    std::lock_guard lock(m_mutex);
    m_entries = std::move(entries);
    m_highestIdStale = true;
    return true;
}

uint64_t ProxyStore::contentHash() const {
    // Passwords unsealed: sealing draws a new nonce every time.
    const std::string bytes = serializeProxiesFile(snapshot(), false);
    return std::hash<std::string_view>{}(bytes) ^ bytes.size();
}

bool ProxyStore::save() {
    return save(m_messages);
}

bool ProxyStore::save(MessageSink& messages) {
    return saveDataFile(filePath(), serializeProxiesFile(snapshot()), messages);
}

void ProxyStore::clear() {
    std::vector<ProxyPtr> gone;
    std::lock_guard lock(m_mutex);
    gone.swap(m_entries);
    m_highestIdStale = true;
}

}  // namespace orq
