#pragma once
// Recognising a location written on a page or in a list, with a finder source's choice of
// countries: an index over the country tables (so a page of many rows does not walk the
// vocabulary per row). Built once and read-only afterwards, so every thread may use it.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/CountryTable.h"

namespace orq {

class CountryLookup {
public:
    enum class Match { None, Found, NoCanonicalRow };

    CountryLookup() = default;
    CountryLookup(std::vector<CountryRow> vocabulary, std::vector<CountryRow> canonical);
    explicit CountryLookup(const CountryTable& table)
        : CountryLookup(table.vocabulary(), table.canonical()) {}

    // Compares the text, ignoring case, with the name, two-letter and three-letter code of
    // each vocabulary row in order; with `countries` given, a row counts only when its
    // two-letter code occurs in that text. The last canonical row with the matched numeric
    // code gives the three forms. `out` is left empty unless the result is Found.
    Match lookup(std::string_view text, const std::string* countries, Location& out) const;

    const std::vector<CountryRow>& vocabulary() const { return m_vocabulary; }
    const std::vector<CountryRow>& canonical() const { return m_canonical; }

private:
    std::vector<CountryRow> m_vocabulary;
    std::vector<CountryRow> m_canonical;
    // Lower-case spelling -> vocabulary rows that carry it, in row order.
    std::unordered_map<std::string, std::vector<uint32_t>> m_bySpelling;
    // Numeric code -> last canonical row with it.
    std::unordered_map<std::string, uint32_t> m_byNumeric;
};

std::string asciiLower(std::string_view text);

}  // namespace orq
