#pragma once
// The proxy chains ("services") of the process, with chains.dat.
//
// Chains are shared pointers: the store, the chain's thread and every request going through
// the chain keep it alive. One mutex serialises adds, deletes and iteration; the store never
// posts to the engine or touches the proxy store while holding it.
//
// Chain state across restarts: a loaded chain's listener is STOPPED (only a START opens its
// port); the state read from the file is kept beside it and decides what start listeners
// starts. At shutdown, stop listeners (or stop and end all) records each chain's state before
// posting STOP, and save writes that recorded state, so a chain running at exit runs again
// after the next start.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ChainEngine.h"
#include "core/MessageSink.h"
#include "core/Records.h"

namespace orq {

class ProxyStore;

// Incomplete: the file ends before its count of chains, or inside one.
enum class ChainFileStatus { Ok, Incomplete, WrongHeader };

// Parses the bytes of chains.dat (file order). A file that ends early keeps the chain being
// read with its initial values for the missing fields, and stops there (Incomplete).
ChainFileStatus parseChainsFile(std::string_view bytes, std::vector<ChainPtr>& out);
// The bytes of chains.dat; states[i] (when given) replaces chains[i]'s state.
std::string serializeChainsFile(const std::vector<ChainPtr>& chains,
                                const std::vector<uint8_t>* states = nullptr);

class ChainStore {
public:
    static constexpr const char* kHeader = "ORVANDELQUISTRAM 2.DAT1";

    ChainStore(std::string dataDir, MessageSink& messages, ProxyStore& proxies);
    ChainStore(const ChainStore&) = delete;
    ChainStore& operator=(const ChainStore&) = delete;

    // Without an engine nothing is posted and a loaded chain keeps its stored state.
    void setEngine(ChainEngine* engine);
    std::string filePath() const;

    size_t count() const;
    ChainPtr at(size_t index) const;  // null when out of range
    ChainPtr findById(int32_t id) const;
    std::vector<ChainPtr> snapshot() const;
    // The server thread's listener; null before load or without an engine.
    std::shared_ptr<ListenerFields> mainListener() const;

    // The first chain in store order whose default flag is set and whose type equals `type`.
    ChainPtr defaultChainFor(uint8_t type) const;
    // Appends, in store order, every chain passing: each mask -1 or sharing a bit with the
    // chain's type (anonymity, state); defaultValue -1 or equal to the default flag; the in-use
    // flag set when required.
    void collectChains(int32_t typeMask, int32_t anonymityMask, int32_t stateMask,
                       int64_t defaultValue, bool inUseRequired, std::vector<ChainPtr>& out) const;

    // Creates a chain with id = highest + 1, appends it, then gives it its thread.
    ChainPtr addNewChain(const std::string& name, uint32_t port, uint8_t state, uint8_t type,
                         uint32_t responseTime, uint8_t anonymity, uint32_t reserved,
                         uint32_t inUse, uint32_t defaultFlag, std::vector<int32_t> linkIds = {});
    // Posts STOP, END ALL REQUESTS and quit to the chain's thread, deletes the chain's
    // random-link placeholders from the proxy list and removes the chain. Ignored when the
    // chain is not in the store.
    void deleteChain(const ChainPtr& chain);
    // START / STOP to the chain's thread, which opens or closes the chain's port and reports
    // the new state to the user interface. Nothing happens without an engine.
    void startChain(const Chain& chain);
    void stopChain(const Chain& chain);

    // After loading: START to every non-default chain stored as RUNNING and to every default
    // chain when the agent is ON; then, once they have started, to the server thread when the
    // agent is ON.
    void startListeners(bool agentOn);
    // Records each chain's state for the next save, then posts STOP to the server thread and
    // every chain thread (shutdown).
    void stopListeners();
    // The engine's shutdown phases (STOP, END ALL REQUESTS, quit, each waited for); records the
    // states to save first, like stopListeners.
    void stopAndEndAll();

    // Creates the server thread (name and port of the main listener), then reads chains.dat
    // and gives every chain read its thread. False when the file is missing (silently) or
    // cannot be read (message; the file is kept beside as .bad; no chains).
    bool load(const std::string& mainChainName, uint32_t listenPort);
    bool save();
    // save() reporting a failure through `messages` instead of the store's own sink.
    bool save(MessageSink& messages);
    // Changes whenever what save() would write changes (the periodic save compares it).
    uint64_t contentHash() const;

private:
    struct Entry {
        ChainPtr chain;
        uint8_t storedState = kChainStopped;  // as read from the file (or given at creation)
        std::optional<uint8_t> stateToSave;   // recorded when the listeners are stopped
    };
    void recordStatesToSave();
    std::string fileBytes() const;

    std::string m_dataDir;
    MessageSink& m_messages;
    ProxyStore& m_proxies;
    ChainEngine* m_engine = nullptr;
    std::shared_ptr<ListenerFields> m_mainListener;
    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

}  // namespace orq
