#pragma once
// What the proxy checker fetches through the proxies: the checker script of "PROXY CHECKER
// SCRIPT URL" and the judges listed in options.ini, each a URL whose reply tells by its form
// which of the two it is (the script prints its marker; a judge echoes the request). Before
// a check run each is asked once directly, so one that is down is left out of the run rather
// than blamed on every proxy; the run takes the others in turn.

#include <string>
#include <vector>

#include "checking/CheckerScript.h"
#include "checking/JudgeReply.h"

namespace orq {
class Settings;
}

namespace orq::fetch {
struct FetchResult;
class FetchCancel;
}  // namespace orq::fetch

namespace orq::checking {

// The User-Agent the checker sends, which a judge must echo.
inline constexpr std::string_view kCheckerUserAgent =
    "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.1)";

inline constexpr const char* kNoCheckTargetText =
    "THERE IS NO CHECKER SCRIPT OR JUDGE TO CHECK PROXIES WITH. SET PROXY CHECKER SCRIPT URL "
    "OR ADD JUDGES ON THE PROXY CHECKER SETTINGS PAGE.";
inline constexpr const char* kNoTargetAnswersText =
    "NEITHER THE CHECKER SCRIPT NOR ANY JUDGE ANSWERS. NO PROXY WAS CHECKED. SEE THE PROXY "
    "CHECKER SETTINGS PAGE.";

struct CheckTarget {
    std::string url;
    ScriptAddress address;  // where the CONNECT and SOCKS probes ask to go
    // The PROXY CHECKER SCRIPT URL: only it is sent the checker's login.
    bool isScriptUrl = false;
    // It echoed the check's token when asked directly: a reply through a proxy must too.
    bool echoesToken = false;
    bool operator==(const CheckTarget&) const = default;
};

// The judge URLs of the settings, in order (separated by white space or commas).
std::vector<std::string> judgeUrls(const Settings& settings);
// The script URL (when it names a host) and then every judge URL that names one.
std::vector<CheckTarget> checkTargets(const Settings& settings);

// The request header lines of the contract, for libcurl; Authorization only when given, the
// check's token when not empty.
std::vector<std::string> checkerHeaders(const Settings& settings, bool withAuthorization,
                                        const std::string& token = {});

// Whether a reply was made for the request that got it.
enum class PageVerdict {
    Genuine,     // it echoes the token (or the target does not echo tokens)
    NoToken,     // a page of the script's or a judge's form without the token: a proxy that
                 // answers for any target with a page of its own
    StaleToken,  // another request's token: a cache
    Changed,     // the token is there but the page is not as the script or judge writes it
};

// What a reply to the checker's GET says about the proxy that carried it.
struct CheckReply {
    bool http = false;        // the script's page or a judge's echo of our request
    uint8_t anonymity = 0;    // when http
    std::string countryCode;  // numeric, as the script reports it
    std::string origin;       // the address a judge saw the request come from
    std::string exitAddress;  // the address the script or judge saw, when it says
    PageVerdict verdict = PageVerdict::Genuine;
};
// `token`: what the request carried, when the target echoes tokens; empty: not asked.
CheckReply judgeReply(const fetch::FetchResult& result, const Settings& settings,
                      const std::string& token = {});
// The same for a whole reply as it came off a socket (head, blank line, body; a chunked body
// is decoded first).
CheckReply judgeRawReply(std::string_view reply, const Settings& settings,
                         const std::string& token = {});

// Asks every target once, directly (through the proxy tunnel when it is in use), all at once,
// each within the check time-out; those that answer as the script or a judge stay, marked
// when they echo the token they were sent.
std::vector<CheckTarget> answeringTargets(const std::vector<CheckTarget>& targets,
                                          const Settings& settings,
                                          const fetch::FetchCancel* cancel);

}  // namespace orq::checking
