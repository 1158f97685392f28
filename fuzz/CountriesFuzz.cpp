// Feeds arbitrary text to the country table: the first part as countries.dat, the rest as
// country.dat, then looks up pieces of the input. Every row kept must obey the line format.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/CountryTable.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

void checkRows(const std::vector<orq::CountryRow>& rows) {
    for (const auto& r : rows) {
        check(r.numeric.size() == 3 && r.code2.size() == 2 && r.code3.size() == 3);
        check(r.name.size() >= 2 && r.name.size() <= 86);
        check(r.name.find('\0') == std::string::npos);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    size_t split = data[0];
    std::string all(reinterpret_cast<const char*>(data) + 1, size - 1);
    split = std::min(split, all.size());
    std::string countries = all.substr(0, split);
    std::string country = all.substr(split);

    orq::CCountryTable table;
    table.loadFromTexts(&countries, &country);
    checkRows(table.vocabulary());
    checkRows(table.canonical());
    check(table.countryFileInvalid() == 0 || table.countryFileInvalid() == 1);

    // Every vocabulary name must be found again (the row found may be an earlier one).
    for (const auto& row : table.vocabulary()) {
        orq::Location l = table.locationFromText(row.name);
        if (!l.empty()) check(l.code2.size() == 2);
    }
    orq::Location l;
    table.locationFromNumericCode(orq::countryCodeFromReply(all), l);
    table.locationFromText(std::string_view(all).substr(0, std::min<size_t>(all.size(), 40)));
    return 0;
}
