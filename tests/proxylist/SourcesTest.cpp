// Finder sources: load with padding and cutting, save, list commands, the ";; " file, and
// the editor's rules.

#include <gtest/gtest.h>

#include "proxylist/FinderSources.h"

namespace orq {
namespace {

SourceTexts defaults() {
    return {"http://", "0", "1", "2", "4", "0", "", "", "0", "", "", "0", "0"};
}

SourceTexts twoSources() {
    return {"http://a.test/list;http://b.test/p.html;",
            "1;0;",
            "0;2;",
            "0;3;",
            "0;4;",
            "0;1;",
            ";DE,FR;",
            "0;0;",
            "0;1;",
            ";user;",
            ";secret;",
            "0;1;",
            "80;8080;"};
}

TEST(SourcesLoad, DefaultsHoldNoSource) {
    FinderSources s;
    s.load(defaults());
    EXPECT_EQ(s.size(), 0u);
    EXPECT_EQ(s.currentIndex(), -1);
    FinderSource add = s.addProposal();
    EXPECT_EQ(add.url, "http://");
    EXPECT_EQ(add.ipColumn, "0");
    EXPECT_EQ(add.defaultPort, "80");
    EXPECT_EQ(add.use, "1");
    EXPECT_TRUE(SourceEdit::open(add).defaultPortOn);
    EXPECT_FALSE(SourceEdit::open(add).columnFormat);
}

TEST(SourcesLoad, PaddingCuttingAndRoundTrip) {
    SourceTexts t = twoSources();
    t[2] = "0;";              // one IP column short: padded with "1"
    t[12] = "80;8080;9;10;";  // two default ports too many: cut
    t[6] = "";                // no countries at all
    FinderSources s;
    s.load(t);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s.sources()[1].ipColumn, "1");
    EXPECT_EQ(s.sources()[1].defaultPort, "8080");
    EXPECT_EQ(s.sources()[1].countries, "");
    // The defaults for the next ADD come from the last stored values, before cutting.
    EXPECT_EQ(s.addProposal().defaultPort, "10");
    EXPECT_EQ(s.addProposal().url, "http://b.test/p.html");

    FinderSources full;
    full.load(twoSources());
    EXPECT_EQ(full.save(), twoSources());
}

TEST(SourcesLoad, UrlWithSemicolonSplitsAfterSaveAndLoad) {
    FinderSources s;
    s.load(defaults());
    FinderSource src = s.addProposal();
    src.url = "http://a.test/x;y";
    s.add(src);
    FinderSources again;
    again.load(s.save());
    EXPECT_EQ(again.size(), 2u);
}

TEST(SourcesCommands, AddModifyDuplicateRemoveUse) {
    FinderSources s;
    s.load(twoSources());
    FinderSource added = s.addProposal();
    added.url = "http://c.test/";
    added.defaultPort = "3128";
    s.add(added);
    EXPECT_EQ(s.currentIndex(), 2);
    EXPECT_EQ(s.addProposal().defaultPort, "3128");

    s.duplicate({2, 0});
    ASSERT_EQ(s.size(), 5u);
    EXPECT_EQ(s.currentIndex(), 3);
    EXPECT_EQ(s.sources()[3], s.sources()[0]);
    EXPECT_EQ(s.sources()[4], s.sources()[2]);

    s.remove({4, 3});
    EXPECT_EQ(s.size(), 3u);
    EXPECT_EQ(s.currentIndex(), 2);  // the position of the last removed one, brought in range

    FinderSource changed = s.sources()[1];
    changed.url = "http://b2.test/";
    s.modify(1, changed);
    EXPECT_EQ(s.sources()[1].url, "http://b2.test/");
    EXPECT_EQ(s.currentIndex(), 1);

    s.setAllInUse(false);
    EXPECT_TRUE(s.inUse().empty());
    s.setInUse(2, true);
    ASSERT_EQ(s.inUse().size(), 1u);
    EXPECT_EQ(s.inUse()[0].url, "http://c.test/");
    s.setAllInUse(true);
    EXPECT_EQ(s.inUse().size(), 3u);
}

TEST(SourcesFile, ExportThenImportAddsOnlyTheOneWithAPassword) {
    FinderSources s;
    s.load(twoSources());
    std::string file = s.exportText({1, 0});
    EXPECT_EQ(file,
              "http://a.test/list;; 1;; 0;; 0;; 0;; 0;; ;; 0;; 0;; ;; ;; 0;; 80;; \n"
              "http://b.test/p.html;; 0;; 2;; 3;; 4;; 1;; DE,FR;; 0;; 1;; user;; ;; 1;; 8080;; \n");
    SourceImport r = s.importText(file);
    EXPECT_FALSE(r.wrongFormat);
    EXPECT_EQ(r.added, 1u);  // b has a password, which the file never carries
    EXPECT_EQ(s.size(), 3u);
    EXPECT_EQ(s.sources()[2].password, "");
}

TEST(SourcesFile, ImportLines) {
    FinderSources s;
    s.load(defaults());
    SourceImport r = s.importText(
        "  http://x.test/a  ;; 1;; 0;; 0;; 0;; 0;; ;; 0;; 0;; ;; ;; 0;; 80;; \r\n"
        "ab;; 1;; 0;; \n"                          // "; ;" before position 3: skipped
        "http://y.test/;; 1;; 0;; 0;; 0;; 0;; \n"  // too few fields: skipped
        "http://x.test/a;; 1;; 0;; 0;; 0;; 0;; ;; 0;; 0;; ;; ;; 0;; 80;; \n"  // duplicate
        "plain text line\n"
        "http://z.test/;; 1;; 0;; 0;; 0;; 0;; ;; 0;; 0;; ;; ;; 0;; 80;; \n");
    EXPECT_TRUE(r.wrongFormat);
    ASSERT_EQ(r.added, 1u);
    const FinderSource& src = s.sources()[0];
    EXPECT_EQ(src.url, "http://x.test/a");
    EXPECT_EQ(src.use, "1");
    EXPECT_EQ(src.ipColumn, "0");
    EXPECT_EQ(src.defaultPort, "80");
}

TEST(SourceEditor, FormatRulesAndClamps) {
    FinderSource src;
    src.ipColumn = "3";
    src.portColumn = "4";
    src.locationColumn = "0";
    SourceEdit e = SourceEdit::open(src);
    EXPECT_TRUE(e.columnFormat);
    EXPECT_EQ(e.source.ipColumn, "3");  // opening keeps the numbers
    EXPECT_FALSE(e.getLocation);
    e.setColumnFormat(false);
    EXPECT_EQ(e.source.ipColumn, "0");
    e.setColumnFormat(true);
    EXPECT_EQ(e.source.ipColumn, "1");
    EXPECT_EQ(e.source.portColumn, "2");
    EXPECT_EQ(e.source.locationColumn, "4");
    e.setGetLocation(false);
    EXPECT_EQ(e.source.locationColumn, "0");
    e.setGetLocation(true);
    e.source.locationColumn = "-2";
    e.source.portColumn = "99";
    e.source.defaultPort = "70000";
    e.clampFields();
    EXPECT_EQ(e.source.locationColumn, "1");
    EXPECT_EQ(e.source.portColumn, "50");
    EXPECT_EQ(e.source.defaultPort, "65535");
    e.source.ipColumn = "0";
    e.clampFields();
    EXPECT_EQ(e.source.portColumn, "0");
}

TEST(SourceEditor, WithoutLocationsEveryCountryCounts) {
    // A source that reads no locations can have no proxy of a selected country.
    FinderSource text;
    text.ipColumn = text.portColumn = text.locationColumn = "0";
    text.countriesMode = "1";
    text.countries = "DE";
    SourceEdit e = SourceEdit::open(text);
    EXPECT_EQ(e.source.countriesMode, "0");
    EXPECT_FALSE(e.enabled().countriesMode);
    FinderSource out;
    ASSERT_EQ(e.save(out), SourceEdit::Result::Saved);
    EXPECT_EQ(out.countriesMode, "0");
    EXPECT_EQ(out.countries, "");

    FinderSource table;  // columns 1, 2 and 4
    table.countriesMode = "1";
    table.countries = "DE";
    e = SourceEdit::open(table);
    EXPECT_EQ(e.source.countriesMode, "1");
    EXPECT_TRUE(e.enabled().countryList);
    e.setGetLocation(false);
    EXPECT_EQ(e.source.countriesMode, "0");
    EXPECT_FALSE(e.enabled().locationColumn);
    e.setGetLocation(true);  // the first column the IP and the port leave free
    EXPECT_EQ(e.source.locationColumn, "3");
    e.setGetLocation(false);
    e.source.ipColumn = "2";
    e.source.portColumn = "3";
    e.setGetLocation(true);
    EXPECT_EQ(e.source.locationColumn, "1");
}

TEST(SourceEditor, SaveChecks) {
    FinderSource src;
    src.loginRequired = "1";
    src.password = "pw";
    SourceEdit e = SourceEdit::open(src);
    e.confirmPassword = "other";
    FinderSource out;
    EXPECT_EQ(e.save(out), SourceEdit::Result::WrongConfirmation);
    e.confirmPassword = "pw";

    e.source.countriesMode = "1";
    for (int i = 0; i < 21; ++i) e.tickedCountries.push_back(std::string{char('A' + i), 'X'});
    EXPECT_EQ(e.save(out), SourceEdit::Result::TooManyCountries);
    EXPECT_EQ(e.source.countries, "");
    e.tickedCountries.pop_back();
    ASSERT_EQ(e.save(out), SourceEdit::Result::Saved);
    EXPECT_EQ(out.countries.size(), 59u);
    EXPECT_EQ(out.countries.substr(0, 6), "AX,BX,");

    e.defaultPortOn = false;
    e.source.countriesMode = "0";
    ASSERT_EQ(e.save(out), SourceEdit::Result::Saved);
    EXPECT_EQ(out.defaultPort, "0");
    EXPECT_EQ(out.countries, "");

    // Selected countries with none ticked is refused; without locations it does not matter.
    e.source.countriesMode = "1";
    e.tickedCountries.clear();
    EXPECT_EQ(e.save(out), SourceEdit::Result::NoCountryTicked);
    e.setGetLocation(false);
    EXPECT_EQ(e.save(out), SourceEdit::Result::Saved);
}

}  // namespace
}  // namespace orq

namespace orq {
namespace {

TEST(SourcesFile, FileNames) {
    EXPECT_EQ(sourceFileName("sites", 0), "sites.txt");
    EXPECT_EQ(sourceFileName("SITES.TXT", 0), "SITES.TXT");
    EXPECT_EQ(sourceFileName("a", 0), "a.txt");
    EXPECT_EQ(sourceFileName("sites.lst", 1), "sites.lst");
}

}  // namespace
}  // namespace orq
