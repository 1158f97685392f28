#pragma once
// Where an address is, for what a judge reports (the checker script tells the country
// itself). The one place that knows which country database the program reads.

#include <string_view>

#include "core/CountryTable.h"

namespace orq::checking {

// The location of a dotted IPv4 address through the local GeoIP country database and the
// country tables; false (out untouched) when either does not know it, and for private and
// loopback addresses.
bool locationOfAddress(std::string_view address, const CountryTable& countries, Location& out);

}  // namespace orq::checking
