// Feeds arbitrary bytes to what a judge answers (JSON or text, read as an echo of our
// request) and to the URL reader every URL of the program goes through.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "checking/CheckTargets.h"
#include "checking/JudgeReply.h"
#include "core/Url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    orq::checking::JudgeEcho echo;
    if (orq::checking::readJudgeEcho(bytes, orq::checking::kCheckerUserAgent, echo)) {
        const std::string page = orq::checking::scriptFormOf(echo);
        if (page.find("REMOTE_ADDR = ") == std::string::npos) std::abort();
        (void)orq::checking::firstOriginAddress(echo.origin);
    }
    orq::Url url;
    if (orq::parseUrl(bytes, url) && (url.host.empty() || url.port == 0 || url.port > 65535))
        std::abort();
    return 0;
}
