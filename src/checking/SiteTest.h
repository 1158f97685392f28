#pragma once
// The user's own test site: "works on the judge" is not "works on my site". The page is
// fetched through a proxy that passed its check; what came back says whether the site lets
// that proxy in.

#include <string>

#include "core/ProxyFacts.h"

namespace orq::fetch {
struct FetchResult;
}

namespace orq::checking {

struct SiteVerdict {
    SiteResult result = SiteResult::Unknown;
    int status = 0;  // the HTTP status of a BLOCKED answer; 0 when none came
};

// OK for a 2xx page holding `mustContain` (any 2xx page when it is empty); CAPTCHA for a
// 2xx page without it; BLOCKED for any other status or no answer.
SiteVerdict siteVerdict(const fetch::FetchResult& result, const std::string& mustContain);

}  // namespace orq::checking
