#include "checking/SiteTest.h"

#include "fetch/WebFetch.h"

namespace orq::checking {

SiteVerdict siteVerdict(const fetch::FetchResult& result, const std::string& mustContain) {
    SiteVerdict v;
    const bool page = result.ok() && result.status >= 200 && result.status <= 299;
    if (!page) {
        v.result = SiteResult::Blocked;
        v.status = result.ok() || result.status != 0 ? int(result.status) : 0;
        return v;
    }
    const bool holds = mustContain.empty() || result.body.find(mustContain) != std::string::npos;
    v.result = holds ? SiteResult::Ok : SiteResult::Captcha;
    return v;
}

}  // namespace orq::checking
