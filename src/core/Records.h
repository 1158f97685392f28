#pragma once
// The records that travel between the subsystems: proxies, chains, chain links, filters,
// events and finder sources, with the enumerations stored in the data files.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orq {

// Proxy type bits; the same values serve proxies, chains, client protocols and checks.
enum ProxyType : uint16_t {
    kTypeHttp = 1,
    kTypeHttps = 2,
    kTypeSocks4 = 4,
    kTypeSocks4a = 8,
    kTypeSocks5 = 16,
    kTypeSocks5Auth = 32,
    kTypeCgi = 64,
};

enum Anonymity : uint8_t {
    kAnonUnknown = 0,
    kAnonTransparent = 1,
    kAnonAnonymous = 2,
    kAnonHigh = 4,
};

enum ProxyState : uint8_t {
    kProxyUnknown = 0,
    kProxyGood = 4,
    kProxyBad = 8,
    kProxyChecking = 32,
};

enum ChainState : uint8_t {
    kChainStopped = 1,
    kChainRunning = 2,
    kChainShutdown = 16,
    kChainChecking = 32,
};

enum EventType : uint8_t {
    kEventRequest = 2,
    kEventError = 3,
    kEventUpdate = 4,
    kEventCheck = 5,
};

enum ProxyKind : uint8_t {
    kKindOrdinary = 0,
    kKindWeb = 64,
};

enum RandomLinkMarker : uint32_t {
    kMarkerNone = 0,
    kMarkerPlaceholder = 1,
    kMarkerEdited = 2,
    kMarkerRemoved = 3,
};

// Filter of the proxy list page and of random chain links.
struct ProxyFilter {
    uint32_t ipMask = 0xFFFFFFFFu;  // all bits set = no IP condition
    uint32_t port = 0;              // 0 = any
    uint32_t fasterThan = 0;        // ms; 0 = no limit
    std::string locations;          // ",NAME,NAME,"
    std::string anonymities;
    std::string types;
    // Not in proxies.dat, whose layout is fixed: conditions on what the checks measured
    // (core/ProxyFacts.h), for the proxy list's own filter.
    uint32_t fasterThanKiBs = 0;  // KiB/s at least; 0 = no limit; an unmeasured speed fails
    bool siteOkOnly = false;      // the user's own site let the proxy in
    bool operator==(const ProxyFilter&) const = default;
};

// One entry of the proxy list. Entries live in the proxy store behind shared_ptr so a worker
// thread keeps using an entry safely while the user deletes it.
// Fields written by worker threads (state, in-use mark, failure count) are atomic.
class Proxy {
public:
    Proxy();  // blank entry: id 0, host "0.0.0.0", numbers 0, texts empty
    Proxy(int32_t id, std::string host, uint32_t port, uint8_t state, uint8_t kind, uint16_t types,
          uint8_t anonymity, uint32_t responseTime, std::string locationCode2,
          std::string locationCode3, std::string locationName, std::string login,
          std::string password, uint16_t failureCount, std::string webUrl, uint8_t addBefore,
          std::string addBeforeText, uint8_t addAfter, std::string addAfterText, uint8_t removeFlag,
          std::string removeText);
    Proxy(const Proxy& other);
    Proxy& operator=(const Proxy& other);

    std::string host;
    uint32_t port = 0;
    int32_t id = 0;
    uint32_t responseTime = 0;
    uint8_t kind = 0;
    uint16_t types = 0;
    uint8_t anonymity = 0;
    std::string locationCode2;
    std::string locationCode3;
    std::string locationName;
    std::string login;
    std::string password;
    std::atomic<uint8_t> state{0};
    std::atomic<uint8_t> inUse{0};  // never stored
    std::atomic<uint16_t> failureCount{0};
    std::string webUrl;
    uint8_t addBefore = 0;
    uint8_t addAfter = 0;
    uint8_t removeFlag = 0;
    std::string addBeforeText;
    std::string addAfterText;
    std::string removeText;
    uint32_t randomLinkMarker = 0;
    ProxyFilter filter;

    // Set by the checker to cut a running check short; never stored.
    std::atomic<bool> cancel{false};

    bool isPlaceholder() const { return randomLinkMarker != 0; }
};

using ProxyPtr = std::shared_ptr<Proxy>;

// Listener fields shared by the main listener and every chain.
struct ListenerFields {
    std::string name;
    // Written by the server thread when the port changes while others read it.
    std::atomic<uint32_t> port{0};
    std::atomic<uint8_t> state{kChainStopped};
};

class ChainRuntime;  // the engine side of a chain (its thread), see ChainStore.h

// One proxy chain ("service"). Owned by shared_ptr: the store, the chain's thread and
// any request using it keep it alive.
class Chain : public ListenerFields {
public:
    Chain() = default;
    Chain(const Chain&) = delete;
    Chain& operator=(const Chain&) = delete;

    int32_t id = 0;
    uint8_t type = 0;
    std::atomic<uint32_t> responseTime{0};  // only the low 16 bits are stored
    std::atomic<uint8_t> anonymity{0};
    uint32_t reserved = 1;
    std::atomic<uint32_t> inUseFlag{1};
    std::atomic<uint32_t> defaultFlag{0};
    std::vector<int32_t> linkIds;
    std::vector<ProxyPtr> resolvedLinks;  // never stored
    std::string locationText;

    // Guards linkIds, resolvedLinks and locationText against the engine and checker threads.
    mutable std::mutex mutex;

    // Set by the engine when the chain gets its thread; empty in a store without an engine.
    std::shared_ptr<ChainRuntime> runtime;
};

using ChainPtr = std::shared_ptr<Chain>;

// One event of the event log.
struct LogEvent {
    LogEvent() = default;
    LogEvent(uint8_t type, int32_t time, std::string description);

    uint8_t type = 0;
    int32_t time = 0;
    std::string description;
    int32_t local = 1;  // 0 only for a REQUEST from another computer
};

// One proxy finder source. Every field is kept as text, as the settings store the sources
// (numbers written with "%d").
struct FinderSource {
    std::string url;                   // 0 page to download
    std::string use = "0";             // 1 "1": read in the next update
    std::string ipColumn = "1";        // 2 0 = IP:PORT text
    std::string portColumn = "2";      // 3
    std::string locationColumn = "4";  // 4 0 = no locations
    std::string countriesMode = "0";   // 5 1 = selected countries only
    std::string countries;             // 6 two-letter codes joined by ","
    std::string scope = "0";           // 7 kept, not used
    std::string loginRequired = "0";   // 8 kept, not used
    std::string login;                 // 9 kept, not used
    std::string password;              // 10 kept, not used
    std::string loginMethod = "0";     // 11 kept, not used
    std::string defaultPort = "80";    // 12 0 = none
    bool operator==(const FinderSource&) const = default;
};

// Text forms of the enumerations.
std::string proxyTypeList(uint16_t types);
std::string chainTypeList(uint8_t type);
std::string clientProtocolName(uint32_t protocol);
std::string anonymityText(uint8_t level);
std::string proxyStateText(uint8_t state);
std::string chainStateText(uint8_t state);
std::string eventTypeText(uint8_t type);
std::string speedClass(uint32_t responseTimeMs);
// The location form chosen by the display form setting: 1 code2, 2 code3, else the name.
std::string locationText(const Proxy& proxy, int displayForm);

}  // namespace orq
