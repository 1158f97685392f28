#include "checking/CountryDatabase.h"

#include "checking/GeoIpCountry.h"
#include "checking/MaxMindCountry.h"
#include "checking/TorGeoIpRanges.h"
#include "core/DataFile.h"
#include "core/KeyValueFile.h"
#include "core/Options.h"

namespace orq::checking {

namespace {

constexpr std::string_view kMaxMindMarker = "\xAB\xCD\xEFMaxMind.com";

std::unique_ptr<CountryDatabase> openMaxMind(const std::string& path) {
    auto db = std::make_unique<MaxMindCountry>();
    if (!db->open(path)) return nullptr;
    return db;
}

std::unique_ptr<CountryDatabase> openTor(const std::string& ipv4, const std::string& ipv6) {
    auto db = std::make_unique<TorGeoIpRanges>();
    if (!db->load(ipv4, ipv6)) return nullptr;
    return db;
}

std::unique_ptr<CountryDatabase> openLegacy(const std::string& path) {
    auto db = std::make_unique<GeoIpCountry>();
    if (!db->load(path)) return nullptr;
    return db;
}

bool isRangeText(std::string_view bytes) {
    // Comment lines, then "LOW,HIGH,CC".
    size_t pos = 0;
    while (pos < bytes.size() && bytes[pos] == '#') {
        const size_t nl = bytes.find('\n', pos);
        if (nl == std::string_view::npos) return false;
        pos = nl + 1;
    }
    const size_t nl = bytes.find('\n', pos);
    std::string_view line = bytes.substr(pos, nl == std::string_view::npos ? bytes.npos : nl - pos);
    return line.size() > 4 && line.find(',') != std::string_view::npos &&
           line.find('\0') == std::string_view::npos;
}

}  // namespace

CountryDatabasePaths countryDatabasePaths(const std::string& dataDir) {
    CountryDatabasePaths paths;
    if (!dataDir.empty())
        paths.mmdb = KeyValueFile::load(optionsPath(dataDir)).get(kOptionCountryDatabase, "");
    return paths;
}

std::unique_ptr<CountryDatabase> openCountryDatabase(const CountryDatabasePaths& paths) {
    if (!paths.mmdb.empty())
        if (auto db = openMaxMind(paths.mmdb)) return db;
    if (auto db = openTor(paths.torIpv4, paths.torIpv6)) return db;
    return openLegacy(paths.legacy);
}

std::unique_ptr<CountryDatabase> openCountryFile(const std::string& path) {
    std::string bytes;
    int error = 0;
    if (readWholeFile(path, bytes, error) != ReadResult::Ok) return nullptr;
    if (bytes.find(kMaxMindMarker) != std::string::npos) return openMaxMind(path);
    if (isRangeText(bytes)) {
        auto db = std::make_unique<TorGeoIpRanges>();
        const bool v6 = bytes.find(':') != std::string::npos && db->addIpv6Text(bytes) > 0;
        if (!v6 && db->addIpv4Text(bytes) == 0) return nullptr;
        // "geoip" names its IPv6 companion "geoip6" beside it.
        std::string companion;
        if (!v6 && readWholeFile(path + "6", companion, error) == ReadResult::Ok)
            db->addIpv6Text(companion);
        return db;
    }
    auto legacy = std::make_unique<GeoIpCountry>();
    if (!legacy->loadFromBytes(std::move(bytes))) return nullptr;
    return legacy;
}

}  // namespace orq::checking
