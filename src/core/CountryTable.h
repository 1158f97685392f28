#pragma once
// The country tables: countries.dat, the vocabulary that recognises a location however a page
// writes it, and country.dat, the canonical table that gives every location its three forms.
// Loaded once at start-up before any worker thread exists; read-only (and lock-free) after.

#include <string>
#include <string_view>
#include <vector>

#include "core/CharacterReferences.h"

namespace orq {

// One accepted line: "276; DE; DEU; Germany".
struct CountryRow {
    std::string numeric;  // 3 characters
    std::string code2;    // 2 characters
    std::string code3;    // 3 characters
    std::string name;     // 2 characters or more
    bool operator==(const CountryRow&) const = default;
};

// The three forms of a location; all empty when unknown.
struct Location {
    std::string code2;
    std::string code3;
    std::string name;
    bool empty() const { return code2.empty() && code3.empty() && name.empty(); }
    bool operator==(const Location&) const = default;
};

// Checks one line (without its line end) against the line format; fills `row` when valid.
bool parseCountryLine(std::string_view line, CountryRow& row);
// Reads the lines of a whole file into `rows` up to the first invalid line; false when one
// was found (the rows before it are kept).
bool parseCountryLines(std::string_view text, std::vector<CountryRow>& rows);

class CountryTable {
public:
    // Reads dir/countries.dat and dir/country.dat; a file that cannot be opened or holds a bad
    // line sets the invalid flag. Never shows a message.
    void load(const std::string& dir);
    // The same from texts already read; a null text stands for a file that cannot be opened.
    void loadFromTexts(const std::string* countries, const std::string* country);

    // 1 when country.dat (or countries.dat before it) is missing or corrupted.
    int countryFileInvalid() const { return m_invalid; }

    const std::vector<CountryRow>& vocabulary() const { return m_vocabulary; }
    const std::vector<CountryRow>& canonical() const { return m_canonical; }

    // The first vocabulary row whose name or either code equals the text (ignoring case) gives
    // a numeric code; the last canonical row with that code gives the forms. Empty forms when
    // nothing matches.
    Location locationFromText(std::string_view text) const;
    // The code (trimmed) compared exactly with the canonical numeric codes; the last match
    // wins. False, and `out` untouched, when none matches.
    bool locationFromNumericCode(std::string_view code, Location& out) const;

    const CharacterReferences& characterReferences() const { return m_references; }

private:
    std::vector<CountryRow> m_vocabulary;
    std::vector<CountryRow> m_canonical;
    CharacterReferences m_references = CharacterReferences::build();
    int m_invalid = 1;
};

// The text after " COUNTRY==" up to the next line feed, trimmed; empty when the marker is
// missing. This is what the checker script reports as the country's numeric code.
std::string_view countryCodeFromReply(std::string_view reply);

}  // namespace orq
