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
    SettingU32 checksAtOnce{64};            // proxy checks running at once, 1 to 256
    GuardedText checkerJudges;              // judge URLs besides the script, one space between
    GuardedText caFile;                     // CA certificates trusted besides the system's store
    SettingU32 chainCheckMinutes{0};        // running chains checked every N minutes; 0: never
    SettingU32 fastestChainSelection{0};    // 1: rotation takes the chain with the best last check
    // What a check measures beyond the protocols (empty URL: not measured).
    GuardedText speedTestUrl;          // downloaded through every proxy that passed
    SettingU32 speedTestMaxBytes{1u << 20};  // bytes at most
    SettingU32 speedTestSeconds{10};        // time at most
    GuardedText siteTestUrl;           // the user's own site, fetched through every good proxy
    GuardedText siteTestText;          // text its page must hold (empty: any page)
    SettingU32 checkHistory{0};        // 1: keep the last results and exit address of each proxy
    SettingU32 deleteBadInARow{0};     // delete proxies bad in this many checks in a row; 0 off

    // ---- stored fields, in file order (numbers are the field numbers of settings.dat) ----
    SettingI32 windowLeft{0};                    // 1
    SettingI32 windowTop{0};                     // 2
    SettingI32 windowWidth{0};                   // 3
    SettingI32 windowHeight{0};                  // 4
    SettingI32 windowShowState{0};               // 5: 0 = start hidden in the tray
    SettingI32 splitterPosition{0};              // 6
    SettingU8 acceptLocalOnly{0};                // 7
    SettingU8 startWithSystem{0};                // 8: autostart entry
    SettingU8 runHttpServer{0};                  // 9
    SettingU8 runHttpsServer{0};                 // 10
    SettingU8 runSocks4Server{0};                // 11
    SettingU8 runSocks4aServer{0};               // 12
    SettingU8 runSocks5Server{0};                // 13
    SettingU8 runSocks5AuthServer{0};            // 14
    SettingU8 useProxyTunnel{0};                 // 15
    SettingU8 tunnelType{0};                     // 16: one proxy type bit
    GuardedText tunnelHost;                      // 17
    GuardedText tunnelLogin;                     // 18
    GuardedText tunnelPassword;                  // 19: secret (sealed in the file)
    SettingU32 tunnelPort{0};                    // 20
    SettingU32 checkerThreads{0};                // 21: 1 to 3
    SettingU32 checkTimeout{0};                  // 22: seconds
    SettingU32 fasterThanDefault{0};             // 23: ms, for new random links
    SettingU8 checkHttp{0};                      // 24
    SettingU8 checkHttps{0};                     // 25
    SettingU8 checkSocks4{0};                    // 26
    SettingU8 checkSocks4a{0};                   // 27
    SettingU8 checkSocks5{0};                    // 28
    SettingU8 checkSocks5Auth{0};                // 29
    SettingU32 chainTimeout{0};                  // 30: seconds
    SettingU32 colour1{0};                       // 31: 0x00BBGGRR
    SettingU32 colour2{0};                       // 32
    SettingU32 colour3{0};                       // 33
    SettingU32 colour4{0};                       // 34
    SettingU32 colour5{0};                       // 35
    SettingU8 checkProxiesAutomatically{0};      // 36
    SettingU8 checkChainsAutomatically{0};       // 37
    SettingU8 deleteBadProxiesAutomatically{0};  // 38
    SettingU8 blockRequestsIfChainFailed{0};     // 39
    SettingU8 newChainIsDefault{0};              // 40
    SettingU8 oneBadProxyFailsChain{0};          // 41
    SettingU8 reservedByte1{0};                  // 42
    SettingU8 reservedByte2{0};                  // 43
    SettingU8 useCheckerScript{0};               // 44
    GuardedText checkerScriptUrl;                // 45
    GuardedText webProxyCheckerUrl;              // 46
    SettingU8 checkerAuthentication{0};          // 47
    GuardedText checkerLogin;                    // 48
    GuardedText checkerPassword;                 // 49: secret (sealed in the file)
    GuardedText checkerHost;                     // 50
    SettingU32 checkerPort{0};                   // 51
    SettingU8 agentOn{0};                        // 52
    SettingU8 autoChangeChains{0};               // 53
    SettingU8 changeMode{0};                     // 54: 0 minutes, 1 requests
    SettingU8 selectionMode{0};                  // 55: 0 random, 1 speed, 2 in order
    SettingU8 selectAnotherChainIfFailed{0};     // 56
    SettingU8 clearInUseIfChainFailed{0};        // 57
    SettingU16 chainAttempts{0};                 // 58: 1 to 10
    SettingU8 markProxyBadAfterFailures{0};      // 59
    SettingU16 failuresBeforeBad{0};             // 60: 1 to 100
    SettingU32 changeEveryMinutes{0};            // 61
    SettingU32 changeEveryRequests{0};           // 62
    GuardedText mainChainName;                   // 63
    SettingU32 listenPort{0};                    // 64
    SettingU8 logRequests{0};                    // 65
    SettingU8 logErrors{0};                      // 66
    SettingU8 logUpdates{0};                     // 67
    SettingU8 logChecks{0};                      // 68
    SettingU8 showRequests{0};                   // 69
    SettingU8 showErrors{0};                     // 70
    SettingU8 showUpdates{0};                    // 71
    SettingU8 showChecks{0};                     // 72
    SettingU8 showNewEvents{0};                  // 73
    SettingU8 clearLogsOnExit{0};                // 74
    SettingU32 logLimit{0};                      // 75: number of events
    SettingU8 blockApplets{0};                   // 76
    SettingU8 blockScripts{0};                   // 77
    SettingU8 changeBrowserIdentity{0};          // 78
    SettingU8 changeReferrer{0};                 // 79
    SettingU8 customUserAgent{0};                // 80
    GuardedText systemName;                      // 81
    GuardedText browserName;                     // 82
    GuardedText customUserAgentText;             // 83
    GuardedText referrer;                        // 84
    SettingU32 locationDisplayForm{0};           // 85: 1 code2, 2 code3, else name
    SettingU8 autoUpdate{0};                     // 86
    SettingU8 useWebUpdate{0};                   // 87
    SettingU8 updateMode{0};                     // 88: 0 at, 1 every
    SettingU32 updateTime{0};                    // 89: hours << 16 | minutes
    SettingU32 updateDays{0};                    // 90: bit 0 Monday ... bit 6 Sunday
    SettingU8 autoCheck{0};                      // 91
    SettingU8 checkMode{0};                      // 92
    SettingU32 checkTime{0};                     // 93
    SettingU32 checkDays{0};                     // 94
    GuardedText reservedText;                    // 95
    // Proxy finder sources: thirteen parallel lists, each value followed by ";".
    GuardedText sourceUrls;                // 96
    GuardedText sourceUseFlags;            // 97
    GuardedText sourceIpColumns;           // 98
    GuardedText sourcePortColumns;         // 99
    GuardedText sourceLocationColumns;     // 100
    GuardedText sourceCountriesModes;      // 101
    GuardedText sourceCountries;           // 102
    GuardedText sourceScopes;              // 103
    GuardedText sourceLoginRequiredFlags;  // 104
    GuardedText sourceLogins;              // 105
    GuardedText sourcePasswords;           // 106: each item a secret (sealed in the file)
    GuardedText sourceLoginMethods;        // 107
    GuardedText sourceDefaultPorts;        // 108
    SettingU8 takeLocations{0};            // 109
    SettingU8 finderProtocol{0};           // 110
    SettingU8 importIpColumn{0};           // 111
    SettingU8 importPortColumn{0};         // 112
    SettingU8 importLocationColumn{0};     // 113
    SettingU8 importGetLocation{0};        // 114
    SettingU8 exportAddressForm{0};        // 115
    SettingU8 exportSeparator{0};          // 116
    GuardedText exportFields;              // 117
    SettingU8 reservedByte3{0};            // 118: forces the checker script on when set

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
