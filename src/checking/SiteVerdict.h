#pragma once
// What the user's own test site made of a fetch through a proxy or a chain: OK, BLOCKED with
// the HTTP status it answered, CAPTCHA when the page lacks the text the user said it holds
// (a challenge page in the site's place), or NO ANSWER when no response came at all.

#include <cstdint>
#include <string>

namespace orq::fetch {
struct FetchResult;
}

namespace orq::checking {

struct SiteVerdict {
    enum class Kind : uint8_t { None, Ok, Blocked, Captcha, NoAnswer };
    Kind kind = Kind::None;  // None: the site was not tried
    long status = 0;         // the HTTP status of the answer; 0 without one

    bool operator==(const SiteVerdict&) const = default;
};

// A status of 400 or more is BLOCKED; else, with `text` given, a page without it is CAPTCHA.
SiteVerdict judgeSite(const fetch::FetchResult& result, const std::string& text);

// "OK", "BLOCKED (HTTP 403)", "CAPTCHA", "NO ANSWER"; empty for None.
std::string siteVerdictText(const SiteVerdict& verdict);

}  // namespace orq::checking
