#include "core/ProxyStore.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <string_view>
#include <unordered_set>

#include "core/BinaryFile.h"
#include "core/ChainStore.h"
#include "core/DataFile.h"
#include "core/NextId.h"
#include "platform/SecretBox.h"

namespace orq {

namespace {

// A stored text never holds a zero byte: the reader would cut it there anyway, and cutting
// on write keeps a save -> load -> save round trip byte-identical.
std::string_view storedText(const std::string& s) {
    std::string_view v(s);
    return v.substr(0, std::min(v.find('\0'), v.size()));
}

void copyAllFields(const Proxy& from, Proxy& to) {
    copyConstructorFields(from, to);
    to.randomLinkMarker = from.randomLinkMarker;
    to.filter = from.filter;
}

void writeEntry(BinaryWriter& w, const Proxy& p, bool sealPasswords) {
    w.i32(p.id);
    w.text(storedText(p.host));
    w.u32(p.port);
    w.text(storedText(p.webUrl));
    w.u32(p.responseTime);
    w.u8(p.kind);
    w.u16(p.types);
    w.u8(p.anonymity);
    w.text(storedText(p.locationName));
    w.text(storedText(p.locationCode2));
    w.text(storedText(p.locationCode3));
    w.text(storedText(p.login));
    // A password that could not be opened at load (another key) is written back as it was
    // read rather than sealed a second time.
    std::string_view password = storedText(p.password);
    if (!sealPasswords || platform::isProtectedSecret(password))
        w.text(password);
    else
        w.text(platform::protectSecret(password));
    w.u8(p.state.load());
    w.u16(p.failureCount.load());
    w.u8(p.addBefore);
    w.u8(p.addAfter);
    w.u8(p.removeFlag);
    w.text(storedText(p.addBeforeText));
    w.text(storedText(p.addAfterText));
    w.text(storedText(p.removeText));
    w.u32(p.randomLinkMarker);
    w.u32(p.filter.ipMask);
    w.u32(p.filter.port);
    w.u32(p.filter.fasterThan);
    w.text(storedText(p.filter.locations));
    w.text(storedText(p.filter.anonymities));
    w.text(storedText(p.filter.types));
}

// Reads the fields in file order into a blank entry; false as soon as the data runs out (the
// fields read so far stay, the rest keep their blank values).
bool readEntry(BinaryReader& r, Proxy& p) {
    uint8_t u8v = 0;
    uint16_t u16v = 0;
    std::string password;
    bool ok = r.i32(p.id) && r.text(p.host) && r.u32(p.port) && r.text(p.webUrl) &&
              r.u32(p.responseTime) && r.u8(p.kind) && r.u16(p.types) && r.u8(p.anonymity) &&
              r.text(p.locationName) && r.text(p.locationCode2) && r.text(p.locationCode3) &&
              r.text(p.login) && r.text(password);
    if (!password.empty()) {
        std::string plain;
        // A sealed password that cannot be opened is kept sealed, so it is not lost.
        p.password = platform::unprotectSecret(password, plain) ? plain : password;
    }
    if (!ok) return false;
    if (!r.u8(u8v)) return false;
    p.state = u8v;
    if (!r.u16(u16v)) return false;
    p.failureCount = u16v;
    return r.u8(p.addBefore) && r.u8(p.addAfter) && r.u8(p.removeFlag) && r.text(p.addBeforeText) &&
           r.text(p.addAfterText) && r.text(p.removeText) && r.u32(p.randomLinkMarker) &&
           r.u32(p.filter.ipMask) && r.u32(p.filter.port) && r.u32(p.filter.fasterThan) &&
           r.text(p.filter.locations) && r.text(p.filter.anonymities) && r.text(p.filter.types);
}

bool passes(int32_t mask, uint32_t value) {
    return mask == -1 || (static_cast<uint32_t>(mask) & value) != 0;
}

}  // namespace

void copyConstructorFields(const Proxy& from, Proxy& to) {
    to.id = from.id;
    to.host = from.host;
    to.port = from.port;
    to.state = from.state.load();
    to.kind = from.kind;
    to.types = from.types;
    to.anonymity = from.anonymity;
    to.responseTime = from.responseTime;
    to.locationCode2 = from.locationCode2;
    to.locationCode3 = from.locationCode3;
    to.locationName = from.locationName;
    to.login = from.login;
    to.password = from.password;
    to.failureCount = from.failureCount.load();
    to.webUrl = from.webUrl;
    to.addBefore = from.addBefore;
    to.addBeforeText = from.addBeforeText;
    to.addAfter = from.addAfter;
    to.addAfterText = from.addAfterText;
    to.removeFlag = from.removeFlag;
    to.removeText = from.removeText;
}

ProxyFileStatus parseProxiesFile(std::string_view bytes, std::vector<ProxyPtr>& out) {
    BinaryReader r(bytes);
    if (!r.header(ProxyStore::kHeader)) return ProxyFileStatus::WrongHeader;
    uint32_t count = 0;
    if (!r.u32(count)) return ProxyFileStatus::Ok;
    // Every entry takes at least 90 bytes, so the bytes left bound the count; the loop stops at
    // the end of the data in any case.
    out.reserve(out.size() + std::min<size_t>(count, r.remaining() / 90 + 1));
    for (uint32_t i = 0; i < count && !r.atEnd(); ++i) {
        auto p = std::make_shared<Proxy>();
        bool whole = readEntry(r, *p);
        out.push_back(std::move(p));
        if (!whole) break;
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
        if (passes(typeMask, p->types) && passes(anonymityMask, p->anonymity) &&
            passes(stateMask, p->state.load()))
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
    const std::string path = filePath();
    std::string bytes;
    int err = 0;
    switch (readWholeFile(path, bytes, err)) {
        case ReadResult::Missing:
            return false;
        case ReadResult::OpenError:
            reportFailedLoad(m_messages, fileOpenErrorText(err, path), path);
            return false;
        case ReadResult::Ok:
            break;
    }
    std::vector<ProxyPtr> entries;
    if (parseProxiesFile(bytes, entries) == ProxyFileStatus::WrongHeader) {
        reportFailedLoad(m_messages, "WRONG PROXIES.DAT", path);
        return false;
    }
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
    std::string bytes = serializeProxiesFile(snapshot());
    int err = 0;
    if (!writeFileAtomically(filePath(), bytes, err, FileMode::UserOnly)) {
        messages.showMessage("ERROR", fileOpenErrorText(err, filePath()));
        return false;
    }
    return true;
}

void ProxyStore::clear() {
    std::vector<ProxyPtr> gone;
    std::lock_guard lock(m_mutex);
    gone.swap(m_entries);
    m_highestIdStale = true;
}

}  // namespace orq
