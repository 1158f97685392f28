#pragma once
// Country lookup in a legacy GeoIP country database (Debian's geoip-database,
// /usr/share/GeoIP/GeoIP.dat, last refreshed in 2019): a binary tree over the 32 address bits
// whose leaves are country indexes. The last choice of CountryDatabase.h.

#include <cstdint>
#include <string>
#include <string_view>

#include "checking/CountryDatabase.h"

namespace orq::checking {

class GeoIpCountry : public CountryDatabase {
public:
    // Reads the whole file; false when it cannot be read or is not a country database.
    bool load(const std::string& path);
    // The same from bytes already read.
    bool loadFromBytes(std::string bytes);
    // The two-letter code for an IPv4 address in host byte order; empty when the database
    // knows none (private and loopback addresses) or the tree is damaged.
    std::string countryCode2(uint32_t address) const;
    // The same for an IPv4 address in text form (an IPv6 one has none here).
    std::string countryCode2(std::string_view address) const override;
    std::string description() const override { return "GeoIP.dat " + m_path; }

private:
    std::string m_data;
    uint32_t m_segments = 0;
    std::string m_path;
};

// The two-letter code of a GeoIP country index; empty for an index out of range or one that
// names no country ("--", A1, A2, O1, AP, EU).
std::string_view geoIpIndexToCode2(uint32_t index);

}  // namespace orq::checking
