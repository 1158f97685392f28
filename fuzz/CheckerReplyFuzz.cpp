// Feeds arbitrary bytes to what the checkers read from outside: a GeoIP country database
// (loaded and searched for addresses taken from the input) and a checker script reply
// (judged, classified and searched for its country code).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "checking/CheckerScript.h"
#include "checking/GeoIpCountry.h"
#include "core/CountryTable.h"
#include "core/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    orq::checking::GeoIpCountry geoip;
    if (geoip.loadFromBytes(bytes)) {
        for (size_t i = 0; i + 4 <= size && i < 64; i += 4) {
            uint32_t address;
            std::memcpy(&address, data + i, 4);
            const std::string code = geoip.countryCode2(address);
            if (!code.empty() && code.size() != 2) std::abort();
        }
    }

    static orq::CSettings settings;
    const std::string_view reply(bytes);
    orq::checking::isCheckerReply(reply);
    const uint8_t anonymity = orq::checking::classifyAnonymity(reply, settings);
    if (anonymity != 1 && anonymity != 2 && anonymity != 4) std::abort();
    const std::string_view code = orq::countryCodeFromReply(reply);
    if (code.size() > reply.size()) std::abort();
    return 0;
}
