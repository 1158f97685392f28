// Feeds arbitrary Host, Origin and path texts to what the control port checks before it
// answers a browser: the Host and Origin rules and the lookup of a dashboard file. Input:
// three lines, the Host header, the Origin header and the path. Nothing may crash, and a file
// found must be a plain name of the shipped folder.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "control/ControlServer.h"
#include "control/DashboardFiles.h"

namespace {

std::string_view line(std::string_view& rest) {
    const size_t end = rest.find('\n');
    const std::string_view out = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string dir = orq::control::shippedDashboardDir();
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    const std::string host(line(rest));
    const std::string origin(line(rest));
    const std::string path(line(rest));
    for (const bool beyond : {false, true}) {
        const bool allowed = orq::control::allowedHost(host, 9090, beyond);
        if (allowed && !beyond && !orq::control::loopbackHost(host, 9090)) std::abort();
    }
    orq::control::sameOrigin(origin, host);
    if (orq::control::dashboardFile(dir, path) && path.size() > 1 &&
        (path.find('/', 1) != std::string::npos || path.find("..") != std::string::npos))
        std::abort();
    return 0;
}
