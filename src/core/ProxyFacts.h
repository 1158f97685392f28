#pragma once
// What the checks found out about a proxy beyond what proxies.dat holds: the address and
// country the target saw it come from, the country the checker script named, the speed of
// its last download, whether the user's own site let it in, and the results of its last
// checks. Kept per address ("host:port") in a side file of its own (ProxyFactsStore), so a
// proxy imported again under a new id finds its history again.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orq {

class Proxy;

// How many results of a proxy's checks are kept.
inline constexpr size_t kHistoryLength = 30;

// One check of one proxy.
struct CheckResult {
    int64_t when = 0;  // seconds since 1970
    bool good = false;
    uint32_t responseMs = 0;
    uint32_t speedKiBs = 0;  // 0 when not measured
    bool operator==(const CheckResult&) const = default;
};

// What the user's own site made of a proxy.
enum class SiteResult : uint8_t {
    Unknown = 0,  // not tested
    Ok = 1,
    Blocked = 2,   // an error status (400 and above)
    Captcha = 3,   // a page without the text it must hold
    NoAnswer = 4,  // no answer came at all
};

struct ProxyFacts {
    std::string exitAddress;      // the address the target saw; empty when unknown
    std::string exitCountry;      // its two-letter code, from the local country database
    std::string reportedCountry;  // the two-letter code the checker script reported
    uint32_t speedKiBs = 0;       // of the last speed test; 0 when none was measured
    SiteResult site = SiteResult::Unknown;
    int siteStatus = 0;                // HTTP status of a BLOCKED answer (0: none came)
    std::vector<CheckResult> history;  // oldest first, at most kHistoryLength
    bool operator==(const ProxyFacts&) const = default;

    // Appends the result, dropping the oldest beyond kHistoryLength.
    void add(const CheckResult& result);
    // Per cent of the kept results that were good; -1 without any.
    int uptimePercent() const;
    // How many of the latest results in a row were bad.
    size_t badInARow() const;
};

// The key of a proxy's facts.
std::string factsKey(const std::string& host, uint32_t port);

// "OK", "BLOCKED (HTTP 403)", "CAPTCHA", "NO ANSWER" (as the chain checker says them);
// empty when not tested.
std::string siteResultText(SiteResult site, int status);
// "97%" or empty without results.
std::string uptimeText(const ProxyFacts& facts);
// The exit address differs from the proxy's own: the proxy passes requests on to another.
bool isGateway(const Proxy& proxy, const ProxyFacts& facts);

// The text of the CHECK event that tells what a passed check found beyond the protocols:
// "speed: ...", "site: ...", the exit address of a gateway, a country the script and the
// local database disagree on. Empty when there is nothing of that kind.
std::string checkFactsText(const Proxy& proxy, const ProxyFacts& facts);

// The kept results at a glance, oldest first, as UTF-8: a bar per good result, taller for a
// slower answer (eight heights between the fastest and the slowest kept), "x" for a bad one.
// Empty without results.
std::string historySparkline(const std::vector<CheckResult>& history);

// The lines of the proxy list's tooltip for these facts (empty when there are none):
// speed, site, exit address and country, and the kept results, newest first.
std::string factsTooltip(const Proxy& proxy, const ProxyFacts& facts);

}  // namespace orq
