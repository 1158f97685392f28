/*
 * Parses semicolon-separated country rows into two tables and answers lookups by joining them on
 * the numeric code. A free text is first matched against the vocabulary to get a code, which the
 * canonical rows then turn into the forms handed out; a code that is already numeric goes straight
 * to the canonical rows. Each load empties both tables and sets the invalid flag anew.
 */
#include "core/CountryTable.h"

#include "core/DataFile.h"

namespace orq {

namespace {

constexpr size_t kMaxLine = 100;
// One of these anywhere rejects the whole line. The semicolon is left out because it separates the
// fields; hyphens, apostrophes, commas and parentheses are allowed in names.
constexpr std::string_view kForbidden = "\":!~?<>{}|+=_*&%$#@/\\";

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

// The characters from `pos` on, at most `n` of them; empty past the end.
std::string_view part(std::string_view s, size_t pos, size_t n = std::string_view::npos) {
    // substr throws when the position lies past the end. Returning an empty part lets a line that
    // stops at its third semicolon fail the length check instead.
    return pos < s.size() ? s.substr(pos, n) : std::string_view();
}

char lower(char c) {
    // Only A to Z are folded, whatever the locale; accented letters must match byte for byte.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

}  // namespace

bool parseCountryLine(std::string_view line, CountryRow& row) {
    if (line.size() > kMaxLine) return false;
    // A zero byte is no character of a text file; it only shows a damaged one.
    if (line.find('\0') != std::string_view::npos) return false;
    if (line.find_first_of(kForbidden) != std::string_view::npos) return false;
    // In "276; DE; DEU; Germany" the semicolons stand at 3, 7 and 12 and the fields start at 0, 5,
    // 9 and 14. Each search starts just past the previous semicolon, so an extra one inside a code
    // rejects the line.
    if (line.find(';') != 3 || line.find(';', 4) != 7 || line.find(';', 8) != 12) return false;
    std::string_view numeric = trim(part(line, 0, 3));
    std::string_view code2 = trim(part(line, 5, 2));
    std::string_view code3 = trim(part(line, 9, 3));
    std::string_view name = trim(part(line, 14));
    // The lengths are checked after trimming, so a code padded with spaces is refused: 8 must be
    // written as 008.
    if (numeric.size() != 3 || code2.size() != 2 || code3.size() != 3 || name.size() < 2)
        return false;
    row =
        CountryRow{std::string(numeric), std::string(code2), std::string(code3), std::string(name)};
    return true;
}

bool parseCountryLines(std::string_view text, std::vector<CountryRow>& rows) {
    while (!text.empty()) {
        // A last line without a line feed gives npos, and substr then takes all that is left. A
        // final line feed adds no empty line, but a blank line between rows is invalid and ends
        // the reading.
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // CRLF files
        CountryRow row;
        if (!parseCountryLine(line, row)) return false;
        rows.push_back(std::move(row));
    }
    return true;
}

void CountryTable::load(const std::string& dir) {
    std::string countries, country;
    int err = 0;
    bool haveCountries = readWholeFile(dir + "/countries.dat", countries, err) == ReadResult::Ok;
    bool haveCountry = readWholeFile(dir + "/country.dat", country, err) == ReadResult::Ok;
    loadFromTexts(haveCountries ? &countries : nullptr, haveCountry ? &country : nullptr);
}

void CountryTable::loadFromTexts(const std::string* countries, const std::string* country) {
    m_vocabulary.clear();
    m_canonical.clear();
    m_references = CharacterReferences::build();
    // Without the vocabulary nothing can be recognised, so the canonical table is not read.
    if (!countries) {
        m_invalid = 1;
        return;
    }
    m_invalid = parseCountryLines(*countries, m_vocabulary) ? 0 : 1;
    if (!country) {
        m_invalid = 1;
        return;
    }
    // Only the canonical table decides the flag from here on.
    m_invalid = parseCountryLines(*country, m_canonical) ? 0 : 1;
}

Location CountryTable::locationFromText(std::string_view text) const {
    const std::string* numeric = nullptr;
    for (const CountryRow& row : m_vocabulary) {
        if (equalsIgnoringCase(text, row.name) || equalsIgnoringCase(text, row.code2) ||
            equalsIgnoringCase(text, row.code3)) {
            numeric = &row.numeric;
            break;
        }
    }
    Location out;
    if (!numeric) return out;
    // There is no break, so a later row replaces an earlier one with the same code. A code that
    // only the vocabulary knows leaves all three forms empty.
    for (const CountryRow& row : m_canonical)
        if (row.numeric == *numeric) out = Location{row.code2, row.code3, row.name};
    return out;
}

bool CountryTable::locationFromNumericCode(std::string_view code, Location& out) const {
    code = trim(code);
    bool found = false;
    for (const CountryRow& row : m_canonical) {
        // The comparison is between texts, not numbers: "8" does not match "008".
        if (row.numeric == code) {
            out = Location{row.code2, row.code3, row.name};
            found = true;
        }
    }
    return found;
}

std::string_view countryCodeFromReply(std::string_view reply) {
    constexpr std::string_view kMarker = " COUNTRY==";
    size_t at = reply.find(kMarker);
    if (at == std::string_view::npos) return {};
    std::string_view rest = reply.substr(at + kMarker.size());
    // Without a line feed the rest of the reply is taken. For " COUNTRY==276" followed by CR LF
    // the cut leaves the CR, which trim removes.
    return trim(rest.substr(0, rest.find('\n')));
}

}  // namespace orq
