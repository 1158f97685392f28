#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "StoreFixtures.h"
#include "core/CountryTable.h"

using namespace orq;
using namespace orq::test;

namespace {

const std::string kVocabulary =
    "276; DE; DEU; Germany\n"
    "276; DE; DEU; Deutschland\n"
    "840; US; USA; United States\n"
    "840; US; USA; United States of America\n"
    "410; KR; KOR; Korea, Republic of\n"
    "999; XX; XXX; Nowhere\n";  // no canonical row

const std::string kCanonical =
    "276; DE; DEU; Germany\n"
    "840; US; USA; United States\n"
    "410; KR; KOR; South Korea\n"
    "840; US; USA; USA (last row wins)\n";

std::string padName(size_t lineLength) {
    return std::string(lineLength - 14, 'a');
}

}  // namespace

TEST(CountryLine, FormatRules) {
    struct Case {
        std::string line;
        bool valid;
    };
    const Case cases[] = {
        {"276; DE; DEU; Germany", true},
        {"276;DE;DEU;Germany", false},  // second ";" at 6
        {"276; DE; DEU; X", false},     // one-character name
        {"276; DE; DEU; Xy", true},
        {"276; DE; DEU;    Xy   ", true},  // the name is trimmed
        {"/76; DE; DEU; Germany", false},
        {"276; DE; DEU; Ger/many", false},
        {"276; DE; DEU; Germany\\", false},
        {"276; DE; DEU; Ger_many", false},
        {"276; DE; DEU; \"Germany\"", false},
        {"276; DE; DEU; Germany:", false},
        {"276; DE; DEU; Cote d'Ivoire (north), U.S.", true},
        {"276; D ; DEU; Germany", false},  // code of one character after trimming
        {"27 ; DE; DEU; Germany", false},
        {"276; DE; DE ; Germany", false},
        {"276XDEYDEUZ;Germany", false},
        {"276;xDE;yDEU;zGermany", true},  // positions 4, 8 and 13 are ignored
        {"276; DE; DEU;", false},         // ends right after the third ";"
        {"276; DE; DEU; ", false},
        {"", false},
        {std::string("276; DE; DEU; Ger\0many", 22), false},
        {"276; DE; DEU; " + padName(100), true},
        {"276; DE; DEU; " + padName(101), false},
    };
    for (const Case& c : cases) {
        CountryRow row;
        EXPECT_EQ(parseCountryLine(c.line, row), c.valid) << c.line.size() << ": " << c.line;
    }
    CountryRow row;
    ASSERT_TRUE(parseCountryLine("040;\tAT;\tAUT;\t Austria \t", row));
    EXPECT_EQ(row, (CountryRow{"040", "AT", "AUT", "Austria"}));
}

TEST(CountryLine, ReadingStopsAtTheFirstBadLine) {
    std::vector<CountryRow> rows;
    EXPECT_TRUE(parseCountryLines("276; DE; DEU; Germany\r\n040; AT; AUT; Austria", rows));
    EXPECT_EQ(rows.size(), 2u);
    rows.clear();
    EXPECT_FALSE(parseCountryLines(
        "276; DE; DEU; Germany\n276;DE;DEU;Germany\n040; AT; AUT; Austria\n", rows));
    ASSERT_EQ(rows.size(), 1u);  // the line before is kept, the one after ignored
    rows.clear();
    EXPECT_FALSE(parseCountryLines("276; DE; DEU; Germany\n\n040; AT; AUT; Austria\n", rows));
    EXPECT_EQ(rows.size(), 1u);
}

TEST(CountryTable, LoadFlagsByFilePresence) {
    const std::string bad = "276; DE; DEU; Germany\nbroken\n";
    struct Case {
        const std::string* countries;
        const std::string* country;
        size_t vocabulary, canonical;
        int invalid;
    };
    const Case cases[] = {
        {&kVocabulary, &kCanonical, 6, 4, 0},
        {nullptr, &kCanonical, 0, 0, 1},   // country.dat is not read at all
        {&kVocabulary, nullptr, 6, 0, 1},  // vocabulary only
        {&bad, &kCanonical, 1, 4, 0},      // a good country.dat clears the flag
        {&kVocabulary, &bad, 6, 1, 1},
    };
    for (const Case& c : cases) {
        CountryTable t;
        t.loadFromTexts(c.countries, c.country);
        EXPECT_EQ(t.vocabulary().size(), c.vocabulary);
        EXPECT_EQ(t.canonical().size(), c.canonical);
        EXPECT_EQ(t.countryFileInvalid(), c.invalid);
        EXPECT_EQ(t.characterReferences().references.size(), 29u);
    }
    // With the canonical table missing, no text gives a location.
    CountryTable t;
    t.loadFromTexts(&kVocabulary, nullptr);
    EXPECT_TRUE(t.locationFromText("Germany").empty());
}

TEST(CountryTable, LoadsFromTheDataDirectory) {
    TempDataDir dir;
    CountryTable t;
    t.load(dir.str());
    EXPECT_EQ(t.countryFileInvalid(), 1);
    dir.write("countries.dat", kVocabulary);
    dir.write("country.dat", kCanonical);
    t.load(dir.str());
    EXPECT_EQ(t.countryFileInvalid(), 0);
    EXPECT_EQ(t.canonical().size(), 4u);
    std::filesystem::remove(dir.path / "country.dat");
    std::filesystem::create_directory(dir.path / "country.dat");  // cannot be read
    t.load(dir.str());
    EXPECT_EQ(t.countryFileInvalid(), 1);
    EXPECT_TRUE(t.canonical().empty());
}

TEST(CountryTable, LocationFromText) {
    CountryTable t;
    t.loadFromTexts(&kVocabulary, &kCanonical);
    struct Case {
        std::string text;
        Location expected;
    };
    const Case cases[] = {
        {"germany", {"DE", "DEU", "Germany"}},
        {"DEUTSCHLAND", {"DE", "DEU", "Germany"}},
        {"de", {"DE", "DEU", "Germany"}},
        {"Deu", {"DE", "DEU", "Germany"}},
        {"korea, republic of", {"KR", "KOR", "South Korea"}},
        {"United States of America", {"US", "USA", "USA (last row wins)"}},
        {"Nowhere", {}},   // no canonical row with its code
        {"Germany ", {}},  // not trimmed here
        {"", {}},
        {"Atlantis", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(t.locationFromText(c.text), c.expected) << c.text;
}

TEST(CountryTable, LocationFromNumericCode) {
    CountryTable t;
    t.loadFromTexts(&kVocabulary, &kCanonical);
    Location l;
    ASSERT_TRUE(t.locationFromNumericCode(" 276\r", l));
    EXPECT_EQ(l, (Location{"DE", "DEU", "Germany"}));
    ASSERT_TRUE(t.locationFromNumericCode("840", l));
    EXPECT_EQ(l.name, "USA (last row wins)");
    l = Location{"AA", "AAA", "Kept"};
    EXPECT_FALSE(t.locationFromNumericCode("999", l));  // vocabulary only: no match
    EXPECT_FALSE(t.locationFromNumericCode("27", l));
    EXPECT_EQ(l.name, "Kept");

    EXPECT_EQ(countryCodeFromReply("<b>OK</b> COUNTRY== 276 \nmore"), "276");
    EXPECT_EQ(countryCodeFromReply(" COUNTRY==840"), "840");
    EXPECT_EQ(countryCodeFromReply("COUNTRY==840"), "");
}

TEST(CountryTable, CharacterReferenceTable) {
    CharacterReferences r = CharacterReferences::build();
    ASSERT_EQ(r.references.size(), 29u);
    ASSERT_EQ(r.replacements.size(), 29u);
    const std::pair<std::string, std::string> spots[] = {
        {"&#09;", " "},  {"&#38;", "&"},  {"&#45;", "-"},  {"&#x2b;", "+"}, {"&#46;", "."},
        {"&#48;", "0"},  {"&#57;", "9"},  {"&#58;", ":"},  {"&#160;", " "}, {"&#x30;", "0"},
        {"&#x39;", "9"}, {"&#x2e;", "."}, {"&#x3a;", ":"},
    };
    size_t last = 0;
    for (const auto& [ref, rep] : spots) {
        auto it = std::find(r.references.begin(), r.references.end(), ref);
        ASSERT_NE(it, r.references.end()) << ref;
        size_t i = static_cast<size_t>(it - r.references.begin());
        EXPECT_EQ(r.replacements[i], rep) << ref;
        EXPECT_GE(i, last) << "order of " << ref;
        last = i;
    }
    EXPECT_EQ(r.references.back(), "&#x3a;");
}

TEST(CountryTable, ShippedFiles) {
    CountryTable t;
    t.load(std::string(ORQ_SOURCE_RESOURCES) + "/countries");
    ASSERT_EQ(t.countryFileInvalid(), 0);
    EXPECT_GE(t.canonical().size(), 249u);
    const std::pair<std::string, std::string> spellings[] = {
        {"USA", "US"},
        {"United States of America", "US"},
        {"UK", "GB"},
        {"Great Britain", "GB"},
        {"Russia", "RU"},
        {"South Korea", "KR"},
        {"Korea, Republic of", "KR"},
        {"germany", "DE"},
        {"Cote d'Ivoire", "CI"},
        {"Turkey", "TR"},
        {"Vietnam", "VN"},
        {"Czech Republic", "CZ"},
    };
    for (const auto& [text, code2] : spellings)
        EXPECT_EQ(t.locationFromText(text).code2, code2) << text;
    Location l;
    ASSERT_TRUE(t.locationFromNumericCode("276", l));
    EXPECT_EQ(l, (Location{"DE", "DEU", "Germany"}));
    // One canonical line per numeric code.
    std::set<std::string> codes;
    for (const auto& row : t.canonical()) EXPECT_TRUE(codes.insert(row.numeric).second);
}
