#include "core/ChainStore.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <type_traits>

#include "core/BinaryFile.h"
#include "core/DataFile.h"
#include "core/NextId.h"
#include "core/ProxyStore.h"
#include "core/RecordFields.h"
#include "core/SelectionMask.h"

namespace orq {

namespace {

// Fields 1 to 13 of one chain; false as soon as the data runs out (what was read stays).
bool readChain(BinaryReader& r, Chain& c) {
    // The lambda returns nothing, so it cannot end the visit. Once a read fails, this flag turns
    // the remaining calls into no-ops and their fields keep the initial values.
    bool ok = true;
    visitChainFields(
        [&](FieldRole role, auto& value) {
            if (!ok) return;
            if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::atomic<uint32_t>>) {
                // A Low16 field is held in 32 bits but takes two bytes in the file, so it goes
                // through a 16-bit local and is assigned only when both bytes were there.
                if (role == FieldRole::Low16) {
                    uint16_t low = 0;
                    if ((ok = r.u16(low))) value = low;
                    return;
                }
            }
            ok = field::read(r, value);
        },
        c);
    return ok;
}

void writeChain(BinaryWriter& w, const Chain& c, uint8_t state) {
    // The chain's own mutex is held for the whole record, so code that changes the chain under it
    // cannot leave a mix of old and new fields in the file.
    std::lock_guard lock(c.mutex);
    visitChainFields(
        [&](FieldRole role, const auto& value) {
            using Value = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, std::string>) {
                w.text(field::storedText(value));
            } else if constexpr (std::is_same_v<Value, std::atomic<uint8_t>>) {
                // The caller's state replaces the live one, so a chain already stopped by the
                // shutdown can still be written as RUNNING.
                w.u8(role == FieldRole::State ? state : value.load());
            } else if constexpr (std::is_same_v<Value, std::atomic<uint32_t>>) {
                // Only the low 16 bits are written, matching readChain: a value of 70000 comes
                // back as 4464.
                if (role == FieldRole::Low16)
                    w.u16(static_cast<uint16_t>(value.load() & 0xFFFFu));
                else
                    w.u32(value.load());
            } else {
                field::write(w, value);
            }
        },
        c);
}

}  // namespace

ChainFileStatus parseChainsFile(std::string_view bytes, std::vector<ChainPtr>& out) {
    BinaryReader r(bytes);
    if (!r.header(ChainStore::kHeader)) return ChainFileStatus::WrongHeader;
    uint32_t count = 0;
    if (!r.u32(count)) return ChainFileStatus::Incomplete;
    for (uint32_t i = 0; i < count; ++i) {
        if (r.atEnd()) return ChainFileStatus::Incomplete;
        auto c = std::make_shared<Chain>();
        bool whole = readChain(r, *c);
        out.push_back(std::move(c));
        if (!whole) return ChainFileStatus::Incomplete;
    }
    return ChainFileStatus::Ok;
}

std::string serializeChainsFile(const std::vector<ChainPtr>& chains,
                                const std::vector<uint8_t>* states) {
    BinaryWriter w;
    w.header(ChainStore::kHeader);
    w.u32(static_cast<uint32_t>(chains.size()));
    for (size_t i = 0; i < chains.size(); ++i) {
        // A states list shorter than the chains is allowed; the chains past its end are written
        // with their live state.
        uint8_t state = states && i < states->size() ? (*states)[i] : chains[i]->state.load();
        writeChain(w, *chains[i], state);
    }
    return w.take();
}

ChainStore::ChainStore(std::string dataDir, MessageSink& messages, ProxyStore& proxies)
    : m_dataDir(std::move(dataDir)), m_messages(messages), m_proxies(proxies) {}

void ChainStore::setEngine(ChainEngine* engine) {
    // The pointer is not owned and is set without the mutex. Set it before load, which creates the
    // listener and the chain threads only when an engine is there, and keep the engine alive while
    // the store uses it.
    m_engine = engine;
}

std::string ChainStore::filePath() const {
    return m_dataDir + "/services.dat";
}

size_t ChainStore::count() const {
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

ChainPtr ChainStore::at(size_t index) const {
    std::lock_guard lock(m_mutex);
    // Positions shift when a chain is deleted between count and this call, so the range is checked
    // again under the lock.
    return index < m_entries.size() ? m_entries[index].chain : nullptr;
}

ChainPtr ChainStore::findById(int32_t id) const {
    std::lock_guard lock(m_mutex);
    for (const auto& e : m_entries)
        if (e.chain->id == id) return e.chain;
    return nullptr;
}

std::vector<ChainPtr> ChainStore::snapshot() const {
    // Callers can walk the copy without the mutex. A chain deleted meanwhile stays alive in it
    // although the store no longer lists it.
    std::lock_guard lock(m_mutex);
    std::vector<ChainPtr> out;
    out.reserve(m_entries.size());
    for (const auto& e : m_entries) out.push_back(e.chain);
    return out;
}

std::shared_ptr<ListenerFields> ChainStore::mainListener() const {
    std::lock_guard lock(m_mutex);
    return m_mainListener;
}

ChainPtr ChainStore::defaultChainFor(uint8_t type) const {
    std::lock_guard lock(m_mutex);
    for (const auto& e : m_entries)
        if (e.chain->defaultFlag.load() != 0 && e.chain->type == type) return e.chain;
    return nullptr;
}

void ChainStore::collectChains(int32_t typeMask, int32_t anonymityMask, int32_t stateMask,
                               int64_t defaultValue, bool inUseRequired,
                               std::vector<ChainPtr>& out) const {
    std::lock_guard lock(m_mutex);
    for (const auto& e : m_entries) {
        const Chain& c = *e.chain;
        if (!passesMask(typeMask, c.type) || !passesMask(anonymityMask, c.anonymity.load()) ||
            !passesMask(stateMask, c.state.load()))
            continue;
        // The parameter is 64 bits wide so that -1 for no filter differs from every 32-bit flag
        // value.
        if (defaultValue != -1 && defaultValue != static_cast<int64_t>(c.defaultFlag.load()))
            continue;
        if (inUseRequired && c.inUseFlag.load() == 0) continue;
        out.push_back(e.chain);
    }
}

ChainPtr ChainStore::addNewChain(const std::string& name, uint32_t port, uint8_t state,
                                 uint8_t type, uint32_t responseTime, uint8_t anonymity,
                                 uint32_t reserved, uint32_t inUse, uint32_t defaultFlag,
                                 std::vector<int32_t> linkIds) {
    auto c = std::make_shared<Chain>();
    c->name = name;
    c->port = port;
    c->state = state;
    c->type = type;
    c->responseTime = responseTime;
    c->anonymity = anonymity;
    c->reserved = reserved;
    c->inUseFlag = inUse;
    c->defaultFlag = defaultFlag;
    c->linkIds = std::move(linkIds);
    {
        // Choosing the id and appending the entry happen under one lock; otherwise two threads
        // adding at once could get the same id.
        std::lock_guard lock(m_mutex);
        int32_t highest = 0;
        std::vector<int32_t> used;
        for (const auto& e : m_entries) {
            highest = std::max(highest, e.chain->id);
            used.push_back(e.chain->id);
        }
        c->id = nextIdAfter(highest, std::move(used));
        // The given state is also kept as the stored one, so a later startListeners starts a
        // non-default chain that was added as RUNNING.
        m_entries.push_back(Entry{c, state, std::nullopt});
    }
    // The mutex is not recursive, so it is released first: an engine that calls back into the
    // store here would otherwise deadlock.
    if (m_engine) m_engine->createChainThread(c);
    return c;
}

void ChainStore::deleteChain(const ChainPtr& chain) {
    if (!chain) return;
    {
        std::lock_guard lock(m_mutex);
        auto it = std::find_if(m_entries.begin(), m_entries.end(),
                               [&](const Entry& e) { return e.chain == chain; });
        // Finding and erasing under one lock lets only one caller go on; a second delete of the
        // same chain posts nothing.
        if (it == m_entries.end()) return;
        m_entries.erase(it);
    }
    if (m_engine) {
        // The order matters: the listener stops before the requests are ended, so new ones do not
        // keep arriving, and quit comes last because the thread must still handle the other two.
        m_engine->stopChain(*chain);
        m_engine->endChainRequests(*chain);
        m_engine->quitChain(*chain);
    }
    // The chain's placeholders belong to it alone. They are found through the link ids: the
    // resolved links of a running chain hold the proxies drawn for them, not the placeholders.
    std::vector<int32_t> ids;
    {
        std::lock_guard lock(chain->mutex);
        ids = chain->linkIds;
    }
    for (int32_t id : ids) {
        ProxyPtr p = m_proxies.findById(id);
        // A link id may belong to a proxy that is already gone, which gives null. Fixed proxies
        // have marker 0 and stay in the proxy list.
        if (p && p->randomLinkMarker != 0) m_proxies.deleteEntry(p);
    }
}

void ChainStore::startChain(const Chain& chain) {
    if (m_engine) m_engine->startChain(chain);
}

void ChainStore::stopChain(const Chain& chain) {
    if (m_engine) m_engine->stopChain(chain);
}

void ChainStore::startListeners(bool agentOn) {
    if (!m_engine) return;
    std::vector<ChainPtr> toStart;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& e : m_entries) {
            bool isDefault = e.chain->defaultFlag.load() != 0;
            // A default chain follows the agent switch alone, any other chain its stored state
            // alone. With the agent off, a default chain stored as RUNNING is left stopped while a
            // non-default one stored as RUNNING starts.
            if (isDefault ? agentOn : e.storedState == kChainRunning) toStart.push_back(e.chain);
        }
    }
    // The chains first: the main port opens only once the default chains run.
    m_engine->startChains(toStart);
    if (agentOn) m_engine->startServer();
}

void ChainStore::recordStatesToSave() {
    std::lock_guard lock(m_mutex);
    for (auto& e : m_entries)
        if (!e.stateToSave) e.stateToSave = e.chain->state.load();
}

void ChainStore::stopListeners() {
    recordStatesToSave();
    if (!m_engine) return;
    m_engine->stopServer();
    for (const auto& c : snapshot()) m_engine->stopChain(*c);
}

void ChainStore::stopAndEndAll() {
    recordStatesToSave();
    if (m_engine) m_engine->stopAndEndAll();
}

bool ChainStore::load(const std::string& mainChainName, uint32_t listenPort) {
    if (m_engine) {
        auto listener = m_engine->createServer(mainChainName, listenPort);
        std::lock_guard lock(m_mutex);
        m_mainListener = std::move(listener);
    }
    std::vector<ChainPtr> chains;
    const LoadResult result =
        loadDataFile(filePath(), m_messages,
                     {"WRONG SERVICES.DAT",
                      "SERVICES.DAT ENDS TOO EARLY: ONLY THE CHAINS BEFORE ITS END WERE LOADED."},
                     [&](std::string_view bytes) {
                         switch (parseChainsFile(bytes, chains)) {
                             case ChainFileStatus::Ok:
                                 return ParseResult::Whole;
                             case ChainFileStatus::Incomplete:
                                 return ParseResult::Incomplete;
                             case ChainFileStatus::WrongHeader:
                                 break;
                         }
                         return ParseResult::Wrong;
                     });
    if (result != LoadResult::Loaded) return false;
    for (auto& c : chains) {
        uint8_t stored = c->state.load();
        // With an engine the state is the listener's: STOPPED until a START opens the port.
        if (m_engine) c->state = kChainStopped;
        {
            std::lock_guard lock(m_mutex);
            m_entries.push_back(Entry{c, stored, std::nullopt});
        }
        if (m_engine) m_engine->createChainThread(c);
    }
    return true;
}

std::string ChainStore::fileBytes() const {
    std::vector<ChainPtr> chains;
    std::vector<uint8_t> states;
    {
        // Only pointers and states are gathered under this mutex. Each chain's own mutex is taken
        // later, during serialising, so the two are not held together.
        std::lock_guard lock(m_mutex);
        for (const auto& e : m_entries) {
            chains.push_back(e.chain);
            states.push_back(e.stateToSave ? *e.stateToSave : e.chain->state.load());
        }
    }
    return serializeChainsFile(chains, &states);
}

uint64_t ChainStore::contentHash() const {
    const std::string bytes = fileBytes();
    // The hash covers the recorded states too. The standard does not promise equal std::hash
    // values across program runs, so compare results only within one run.
    return std::hash<std::string_view>{}(bytes) ^ bytes.size();
}

bool ChainStore::save() {
    return save(m_messages);
}

bool ChainStore::save(MessageSink& messages) {
    return saveDataFile(filePath(), fileBytes(), messages);
}

}  // namespace orq
