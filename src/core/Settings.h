#pragma once
// The one settings object of the process: every stored option of settings.dat in file order,
// plus the run-time state many parts share (shutdown flag, data directory, effective
// User-Agent, local address lists, traffic rows).
//
// Only the user-interface thread writes the settings; worker threads read them without
// taking a settings-wide lock. Numbers are atomics and texts are GuardedText, so a worker
// always sees a whole old or a whole new value while a page applies a change.

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "core/DataFile.h"
#include "core/GuardedText.h"
#include "core/Options.h"

namespace orq {

class MessageSink;
namespace platform {
class Autostart;
}

using SettingU8 = std::atomic<uint8_t>;
using SettingU16 = std::atomic<uint16_t>;
using SettingU32 = std::atomic<uint32_t>;
using SettingI32 = std::atomic<int32_t>;

// One traffic or status row of the main window: a text and two byte counters. The counters
// are 64-bit: a day's traffic passes 4 GiB, and a figure that wraps there is plainly wrong.
// They live in memory only; no data file holds them.
struct TrafficRow {
    GuardedText text;
    std::atomic<uint64_t> sent{0};
    std::atomic<uint64_t> received{0};
};

// Rows of Settings::traffic: one per client protocol, then the totals.
enum TrafficRowIndex : size_t {
    kTrafficHttp = 0,
    kTrafficHttps = 1,
    kTrafficSocks4 = 2,
    kTrafficSocks4a = 3,
    kTrafficSocks5 = 4,
    kTrafficSocks5Auth = 5,
    kTrafficTotal = 6,
};

inline constexpr std::string_view kSettingsHeader = "ORVANDELQUISTRAM 3.DAT1";
inline constexpr std::string_view kSettingsFileName = "settings.dat";

class Settings {
public:
    Settings();
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    // ---- run-time fields (never stored) ----
    std::atomic<uint32_t> shutdown{0};  // 1 from the start of the shutdown sequence
    std::string installDir;             // the data directory; set once before any thread starts
    GuardedText effectiveUserAgent;
    GuardedTextList allLocalAddresses;   // always begins with "127.0.0.1"
    GuardedTextList localIpv6Addresses;  // this computer's IPv6 addresses; always holds "::1"
    GuardedTextList publicLocalAddresses;
    GuardedText tunnelAddress;
    // Options of options.ini (core/Options.h), not of settings.dat.
    SettingU8 resolveNamesForRules{0};      // names resolved here for address and country rules
    SettingU8 resolveNamesThroughChain{0};  // target names go by name to the chain's last proxy
    SettingU32 checksAtOnce{kDefaultChecksAtOnce};  // proxy checks running at once
    GuardedText checkerJudges;            // judge URLs besides the script, one space between
    GuardedText caFile;                   // CA certificates trusted besides the system's store
    SettingU32 chainCheckMinutes{0};      // running chains checked every N minutes; 0: never
    SettingU32 fastestChainSelection{0};  // 1: rotation takes the chain with the best last check
    // What a check measures beyond the protocols (empty URL: not measured); the chain checker
    // reads the same keys of options.ini.
    GuardedText speedTestUrl;                                 // downloaded through what passed
    SettingU32 speedTestMaxBytes{kDefaultSpeedTestMaxBytes};  // bytes at most
    SettingU32 speedTestSeconds{kDefaultSpeedTestSeconds};    // time at most
    GuardedText siteTestUrl;        // the user's own site, fetched through every good proxy
    GuardedText siteTestText;       // text its page must hold (empty: any page)
    SettingU32 checkHistory{0};     // 1: keep the last results and exit address of each proxy
    SettingU32 deleteBadInARow{0};  // delete proxies bad in this many checks in a row; 0 off

    // ---- stored fields, in file order ----
    // Their field numbers, defaults, ranges and corrections: core/SettingsTable.cpp.
    SettingI32 windowLeft{0};
    SettingI32 windowTop{0};
    SettingI32 windowWidth{0};
    SettingI32 windowHeight{0};
    SettingI32 windowShowState{0};
    SettingI32 splitterPosition{0};
    SettingU8 acceptLocalOnly{0};
    SettingU8 startWithSystem{0};
    SettingU8 runHttpServer{0};
    SettingU8 runHttpsServer{0};
    SettingU8 runSocks4Server{0};
    SettingU8 runSocks4aServer{0};
    SettingU8 runSocks5Server{0};
    SettingU8 runSocks5AuthServer{0};
    SettingU8 useProxyTunnel{0};
    SettingU8 tunnelType{0};
    GuardedText tunnelHost;
    GuardedText tunnelLogin;
    GuardedText tunnelPassword;
    SettingU32 tunnelPort{0};
    SettingU32 checkerThreads{0};
    SettingU32 checkTimeout{0};
    SettingU32 fasterThanDefault{0};
    SettingU8 checkHttp{0};
    SettingU8 checkHttps{0};
    SettingU8 checkSocks4{0};
    SettingU8 checkSocks4a{0};
    SettingU8 checkSocks5{0};
    SettingU8 checkSocks5Auth{0};
    SettingU32 chainTimeout{0};
    SettingU32 colour1{0};
    SettingU32 colour2{0};
    SettingU32 colour3{0};
    SettingU32 colour4{0};
    SettingU32 colour5{0};
    SettingU8 checkProxiesAutomatically{0};
    SettingU8 checkChainsAutomatically{0};
    SettingU8 deleteBadProxiesAutomatically{0};
    SettingU8 blockRequestsIfChainFailed{0};
    SettingU8 newChainIsDefault{0};
    SettingU8 oneBadProxyFailsChain{0};
    SettingU8 reservedByte1{0};
    SettingU8 reservedByte2{0};
    SettingU8 useCheckerScript{0};
    GuardedText checkerScriptUrl;
    GuardedText webProxyCheckerUrl;
    SettingU8 checkerAuthentication{0};
    GuardedText checkerLogin;
    GuardedText checkerPassword;
    GuardedText checkerHost;
    SettingU32 checkerPort{0};
    SettingU8 agentOn{0};
    SettingU8 autoChangeChains{0};
    SettingU8 changeMode{0};
    SettingU8 selectionMode{0};
    SettingU8 selectAnotherChainIfFailed{0};
    SettingU8 clearInUseIfChainFailed{0};
    SettingU16 chainAttempts{0};
    SettingU8 markProxyBadAfterFailures{0};
    SettingU16 failuresBeforeBad{0};
    SettingU32 changeEveryMinutes{0};
    SettingU32 changeEveryRequests{0};
    GuardedText mainChainName;
    SettingU32 listenPort{0};
    SettingU8 logRequests{0};
    SettingU8 logErrors{0};
    SettingU8 logUpdates{0};
    SettingU8 logChecks{0};
    SettingU8 showRequests{0};
    SettingU8 showErrors{0};
    SettingU8 showUpdates{0};
    SettingU8 showChecks{0};
    SettingU8 showNewEvents{0};
    SettingU8 clearLogsOnExit{0};
    SettingU32 logLimit{0};
    SettingU8 blockApplets{0};
    SettingU8 blockScripts{0};
    SettingU8 changeBrowserIdentity{0};
    SettingU8 changeReferrer{0};
    SettingU8 customUserAgent{0};
    GuardedText systemName;
    GuardedText browserName;
    GuardedText customUserAgentText;
    GuardedText referrer;
    SettingU32 locationDisplayForm{0};
    SettingU8 autoUpdate{0};
    SettingU8 useWebUpdate{0};
    SettingU8 updateMode{0};
    SettingU32 updateTime{0};
    SettingU32 updateDays{0};
    SettingU8 autoCheck{0};
    SettingU8 checkMode{0};
    SettingU32 checkTime{0};
    SettingU32 checkDays{0};
    GuardedText reservedText;
    // Proxy finder sources: thirteen parallel lists.
    GuardedText sourceUrls;
    GuardedText sourceUseFlags;
    GuardedText sourceIpColumns;
    GuardedText sourcePortColumns;
    GuardedText sourceLocationColumns;
    GuardedText sourceCountriesModes;
    GuardedText sourceCountries;
    GuardedText sourceScopes;
    GuardedText sourceLoginRequiredFlags;
    GuardedText sourceLogins;
    GuardedText sourcePasswords;
    GuardedText sourceLoginMethods;
    GuardedText sourceDefaultPorts;
    SettingU8 takeLocations{0};
    SettingU8 finderProtocol{0};
    SettingU8 importIpColumn{0};
    SettingU8 importPortColumn{0};
    SettingU8 importLocationColumn{0};
    SettingU8 importGetLocation{0};
    SettingU8 exportAddressForm{0};
    SettingU8 exportSeparator{0};
    GuardedText exportFields;
    SettingU8 reservedByte3{0};

    // ---- run-time traffic and status rows ----
    std::array<TrafficRow, 7> traffic;           // TrafficRowIndex
    std::array<TrafficRow, 6> defaultChainRows;  // anonymity text of each protocol's default chain

    // ---- operations ----
    // "<installDir>/settings.dat".
    std::string filePath() const;

    // Reads settings.dat. Missing file: defaults, false, no message. Unreadable file or wrong
    // header: a message through the sink, the file is kept aside as "<path>.bad", the values
    // stay as they were (the defaults, without touching the autostart entry, when nothing had
    // been loaded yet), false. Otherwise true; a file that ends early is said under "WARNING"
    // and a copy of it kept as "<path>.bad", the fields it lacks at their defaults.
    bool load(MessageSink& sink);
    // Writes settings.dat whole (atomically). On failure "FILE OPEN ERROR %d" and false.
    bool save(MessageSink& sink) const;
    // Changes whenever what save() would write changes (the periodic save compares it).
    uint64_t contentHash() const;
    // Every stored field to its default, then the autostart entry written or removed.
    void applyDefaults();

    // The file's bytes, for load and for tests and fuzzing. Wrong for a wrong header (nothing
    // changed then); fields whose bytes are missing take their defaults (Incomplete).
    ParseResult parseBytes(std::string_view bytes);
    // parseBytes, true unless Wrong.
    bool loadFromBytes(std::string_view bytes);
    std::string saveToBytes() const;

    // The effective User-Agent after loading: the custom text, or composed from the stored
    // system and browser names.
    void rebuildUserAgent();

    // Where applyDefaults() writes the autostart entry; none (nothing written) until set.
    void setAutostart(platform::Autostart* autostart) { m_autostart = autostart; }
    platform::Autostart* autostart() const { return m_autostart; }
    // Writes or deletes the autostart entry as startWithSystem says (the general settings
    // page calls this when it applies a change of that option). True when done or when no
    // autostart is set.
    bool updateAutostart() const;

    bool shuttingDown() const { return shutdown.load(std::memory_order_relaxed) != 0; }

private:
    void setDefaultValues();

    platform::Autostart* m_autostart = nullptr;
    // False until a file was read or the defaults applied: the all-zero object of start-up.
    bool m_hasValues = false;
    // Sealed form of each password as last read or written, with the password it holds:
    // saving an unchanged password writes the same bytes again, and a sealed password this
    // user's key cannot open (held as "" in memory) is written back as it was instead of
    // being lost. Key: field number; for the source password list, 1000 + item index.
    mutable std::map<int, std::pair<std::string, std::string>> m_sealed;
    mutable size_t m_sourcePasswordItems = 0;  // items of the source password list last seen
};

// The User-Agent for an OS name and a browser name as the browser identity page composes it.
// afterLoad applies the two differences of the rebuild after loading ("NONE" is no system;
// MAC OS with FIREFOX 3.6 uses the Gecko/20100505 form).
std::string composeUserAgent(std::string_view systemName, std::string_view browserName,
                             bool afterLoad = false);

}  // namespace orq
