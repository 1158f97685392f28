#include "checking/SiteVerdict.h"

#include "fetch/WebFetch.h"

namespace orq::checking {

SiteVerdict judgeSite(const fetch::FetchResult& result, const std::string& text) {
    using Kind = SiteVerdict::Kind;
    if (result.status == 0) return {Kind::NoAnswer, 0};
    if (result.status >= 400) return {Kind::Blocked, result.status};
    if (!text.empty() && result.body.find(text) == std::string::npos)
        return {Kind::Captcha, result.status};
    return {Kind::Ok, result.status};
}

std::string siteVerdictText(const SiteVerdict& verdict) {
    switch (verdict.kind) {
        case SiteVerdict::Kind::Ok:
            return "OK";
        case SiteVerdict::Kind::Blocked:
            return "BLOCKED (HTTP " + std::to_string(verdict.status) + ")";
        case SiteVerdict::Kind::Captcha:
            return "CAPTCHA";
        case SiteVerdict::Kind::NoAnswer:
            return "NO ANSWER";
        default:
            return {};
    }
}

}  // namespace orq::checking
