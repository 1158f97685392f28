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

    orq::CountryTable table;
    table.loadFromTexts(&countries, &country);
    checkRows(table.vocabulary());
    checkRows(table.canonical());
    check(table.countryFileInvalid() == 0 || table.countryFileInvalid() == 1);

    // Every vocabulary name is found again: it gives the numeric code of the first vocabulary
    // row with that name or code, and the forms of the last canonical row with that code (or
    // none when the canonical table lacks it).
    auto equalNoCase = [](std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i) {
            auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
            if (lower(a[i]) != lower(b[i])) return false;
        }
        return true;
    };
    for (const auto& row : table.vocabulary()) {
        const orq::CountryRow* first = nullptr;
        for (const auto& v : table.vocabulary())
            if (equalNoCase(row.name, v.name) || equalNoCase(row.name, v.code2) ||
                equalNoCase(row.name, v.code3)) {
                first = &v;
                break;
            }
        check(first != nullptr);
        const orq::CountryRow* canonical = nullptr;
        for (const auto& c : table.canonical())
            if (c.numeric == first->numeric) canonical = &c;
        const orq::Location l = table.locationFromText(row.name);
        if (canonical)
            check(l.code2 == canonical->code2 && l.code3 == canonical->code3 &&
                  l.name == canonical->name);
        else
            check(l.empty());
    }
    // A numeric code from a reply finds the last canonical row with exactly that code.
    orq::Location l;
    const std::string_view code = orq::countryCodeFromReply(all);
    const orq::CountryRow* last = nullptr;
    for (const auto& c : table.canonical())
        if (c.numeric == code) last = &c;
    check(table.locationFromNumericCode(code, l) == (last != nullptr));
    if (last) check(l.code2 == last->code2 && l.code3 == last->code3 && l.name == last->name);
    table.locationFromText(std::string_view(all).substr(0, std::min<size_t>(all.size(), 40)));
    return 0;
}
