#include "checking/AddressCountry.h"

#include <mutex>

#include "checking/GeoIpCountry.h"
#include "core/Addresses.h"

namespace orq::checking {

namespace {

// Debian's geoip-database.
constexpr const char* kGeoIpDatabase = "/usr/share/GeoIP/GeoIP.dat";

const GeoIpCountry* database() {
    static GeoIpCountry geoip;
    static bool loaded = false;
    static std::once_flag once;
    std::call_once(once, [] { loaded = geoip.load(kGeoIpDatabase); });
    return loaded ? &geoip : nullptr;
}

}  // namespace

bool locationOfAddress(std::string_view address, const CountryTable& countries, Location& out) {
    uint32_t ip = 0;
    if (!parseIpv4(address, ip) || isPrivateAddress(ip) || (ip >> 24) == 127) return false;
    const GeoIpCountry* geoip = database();
    if (!geoip) return false;
    const std::string code2 = geoip->countryCode2(ip);
    if (code2.empty()) return false;
    for (const CountryRow& row : countries.canonical())
        if (row.code2 == code2) return countries.locationFromNumericCode(row.numeric, out);
    return false;
}

}  // namespace orq::checking
