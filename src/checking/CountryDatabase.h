#pragma once
// Which country an address is in, behind one interface over the databases a machine may
// have: a MaxMind .mmdb the user names (read through libmaxminddb), Debian's tor-geoipdb range
// files (IPv4 and IPv6, refreshed with Tor), or the legacy GeoIP.dat. The checker script
// server and the checker's judges ask it; the country code tables (countries.dat, country.dat)
// then turn the code into the program's location forms.

#include <memory>
#include <string>
#include <string_view>

namespace orq::checking {

class CountryDatabase {
public:
    virtual ~CountryDatabase() = default;
    // The two-letter code of an IPv4 or IPv6 address in text form; empty when the database
    // knows none (private and loopback addresses, text that is no address).
    virtual std::string countryCode2(std::string_view address) const = 0;
    // What was opened, for messages: "tor-geoipdb /usr/share/tor/geoip", ...
    virtual std::string description() const = 0;
};

// Where the databases are looked for, in this order: the user's .mmdb when one is named, the
// Tor range files, the legacy file.
struct CountryDatabasePaths {
    std::string mmdb;
    std::string torIpv4 = "/usr/share/tor/geoip";
    std::string torIpv6 = "/usr/share/tor/geoip6";
    std::string legacy = "/usr/share/GeoIP/GeoIP.dat";
};

// The options.ini key that names the user's .mmdb.
inline constexpr char kOptionCountryDatabase[] = "country_database";
// The default paths with the .mmdb of options.ini in the data directory (none when the
// directory is empty or the option is missing).
CountryDatabasePaths countryDatabasePaths(const std::string& dataDir);

// The first database of the paths that opens; nullptr when none does.
std::unique_ptr<CountryDatabase> openCountryDatabase(const CountryDatabasePaths& paths);
// One named file of any of the three kinds, told by its content; a Tor IPv4 range file takes
// the IPv6 file beside it ("geoip6") when there is one. nullptr when it is none of them.
std::unique_ptr<CountryDatabase> openCountryFile(const std::string& path);

}  // namespace orq::checking
