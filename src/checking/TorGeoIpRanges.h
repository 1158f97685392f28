#pragma once
// The range files of Debian's tor-geoipdb: "# comment" lines and "LOW,HIGH,CC" lines, where LOW
// and HIGH are IPv4 addresses as decimal numbers (geoip) or IPv6 addresses in text (geoip6),
// and CC a two-letter code ("??" for none).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "checking/CountryDatabase.h"

namespace orq::checking {

class TorGeoIpRanges : public CountryDatabase {
public:
    // Adds the ranges of a file's text; lines that do not parse are passed over. Returns the
    // number of ranges added.
    size_t addIpv4Text(std::string_view text);
    size_t addIpv6Text(std::string_view text);
    // Reads the files; false when neither gives a range. An empty IPv6 path is no file.
    bool load(const std::string& ipv4Path, const std::string& ipv6Path);
    bool empty() const { return m_v4.empty() && m_v6.empty(); }

    std::string countryCode2(std::string_view address) const override;
    std::string description() const override;

private:
    using Ipv6 = std::array<uint8_t, 16>;
    struct Range4 {
        uint32_t low, high;
        char code[2];
    };
    struct Range6 {
        Ipv6 low, high;
        char code[2];
    };
    void sortRanges();

    std::vector<Range4> m_v4;
    std::vector<Range6> m_v6;
    std::string m_description;
};

}  // namespace orq::checking
