// Tor's geoip range files on arbitrary bytes: reading never leaves the text, and every
// lookup either finds a range that holds the address or none.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "checking/TorGeoIpRanges.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    orq::checking::TorGeoIpRanges ranges;
    ranges.addIpv4Text(text);
    ranges.addIpv6Text(text);
    for (const char* address : {"0.0.0.0", "1.2.3.4", "127.0.0.1", "255.255.255.255", "::1",
                                "2001:db8::1", "::ffff:10.0.0.1", "ffff::"}) {
        const std::string code = ranges.countryCode2(address);
        if (!code.empty() && (code.size() != 2 || code[0] < 'A' || code[0] > 'Z')) std::abort();
    }
    // The text itself as an address (often no address at all).
    ranges.countryCode2(text.substr(0, 64));
    return 0;
}
