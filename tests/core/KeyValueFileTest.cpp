// The key=value files of the data directory (options.ini, state files): what is not understood
// kept as it is, values changed in place, atomic writes, an unreadable file never replaced.

#include <gtest/gtest.h>

#include "OptionsFileFixture.h"
#include "core/KeyValueFile.h"

using namespace orq;

namespace {

using KeyValueFileOnDisk = test::OptionsFileFixture;

}  // namespace

TEST(KeyValueFileText, ValuesAreChangedInPlaceAndEverythingElseKept) {
    KeyValueFile o = KeyValueFile::parse(
        "# comment\n  resolve_names_through_chain = 0 \r\nnot a pair\n"
        "other=a=b\n\n");
    EXPECT_EQ(o.get("resolve_names_through_chain"), "0");
    EXPECT_EQ(o.get("other"), "a=b");
    EXPECT_EQ(o.get("missing", "x"), "x");
    EXPECT_EQ(o.get("missing"), std::nullopt);
    EXPECT_FALSE(o.has("# comment"));
    o.set("resolve_names_through_chain", "1");
    o.set("new_key", "two\nlines");
    EXPECT_EQ(o.text(),
              "# comment\nresolve_names_through_chain=1\nnot a pair\nother=a=b\n\nnew_key=two "
              "lines\n");
}

TEST(KeyValueFileText, CommentsSectionsAndEmptyKeysHoldNoValue) {
    const KeyValueFile f = KeyValueFile::parse(
        "#a=1\n ;b=2\n[c]=3\n=4\n  key  =  spaced value  \ndup=first\ndup=second\nlast=no newline");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"key", "spaced value"}, {"dup", "first"}, {"dup", "second"}, {"last", "no newline"}};
    EXPECT_EQ(f.entries(), expected);
    EXPECT_EQ(f.get("dup"), "first");
    // Lines not changed are written as they were read.
    EXPECT_EQ(f.text(),
              "#a=1\n ;b=2\n[c]=3\n=4\n  key  =  spaced value  \ndup=first\ndup=second\n"
              "last=no newline\n");
}

TEST(KeyValueFileText, EraseRemovesEveryLineOfTheKeyAndSetTheFirst) {
    KeyValueFile f = KeyValueFile::parse("# keep\ndup=1\nother=x\ndup=2\n");
    f.set("dup", "3");
    EXPECT_EQ(f.text(), "# keep\ndup=3\nother=x\ndup=2\n");
    f.erase("dup");
    EXPECT_EQ(f.text(), "# keep\nother=x\n");
    f.erase("missing");
    EXPECT_EQ(f.text(), "# keep\nother=x\n");
}

TEST(KeyValueFileText, BooleansFallBackWhenMissingOrDamaged) {
    const struct {
        const char* text;
        bool fallback;
        bool expected;
    } cases[] = {
        {"on=1\n", false, true},     {"on=true\n", false, true}, {"on=0\n", true, false},
        {"on=false\n", true, false}, {"on=maybe\n", true, true}, {"on=maybe\n", false, false},
        {"on=\n", true, true},       {"", true, true},           {"", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.fallback ? " fallback 1" : " fallback 0"));
        EXPECT_EQ(KeyValueFile::parse(c.text).getBool("on", c.fallback), c.expected);
    }
}

TEST_F(KeyValueFileOnDisk, LoadReadAndSave) {
    int error = 0;
    KeyValueFile f = KeyValueFile::parse("stale=1\n");
    EXPECT_EQ(KeyValueFile::read(path(), f, error), ReadResult::Missing);
    EXPECT_EQ(f.text(), "");
    EXPECT_EQ(KeyValueFile::load(path()).text(), "");

    f.set("a", "1");
    ASSERT_TRUE(f.save(path()));
    EXPECT_EQ(read(), "a=1\n");
    EXPECT_EQ(KeyValueFile::read(path(), f, error), ReadResult::Ok);
    EXPECT_EQ(f.get("a"), "1");
    EXPECT_EQ(KeyValueFile::load(path()).get("a"), "1");

    // A folder in the way cannot be replaced by a file.
    EXPECT_FALSE(f.save(m_dir, error));
    EXPECT_NE(error, 0);
}

TEST_F(KeyValueFileOnDisk, UpdateKeepsTheOtherLinesAndCreatesAMissingFile) {
    int error = 0;
    auto setA = [](KeyValueFile& f) { f.set("a", "2"); };
    ASSERT_TRUE(KeyValueFile::update(path(), setA, error));
    EXPECT_EQ(read(), "a=2\n");
    write("# mine\r\nb=1\na=1\n");
    ASSERT_TRUE(KeyValueFile::update(path(), setA, error));
    EXPECT_EQ(read(), "# mine\nb=1\na=2\n");
}

TEST_F(KeyValueFileOnDisk, AFileThatCannotBeReadIsNotReplaced) {
    makeUnreadable();
    KeyValueFile f;
    int error = 0;
    EXPECT_EQ(KeyValueFile::read(path(), f, error), ReadResult::OpenError);
    EXPECT_NE(error, 0);
    EXPECT_EQ(KeyValueFile::load(path()).text(), "");
    bool changed = false;
    error = 0;
    EXPECT_FALSE(KeyValueFile::update(
        path(), [&](KeyValueFile&) { changed = true; }, error));
    EXPECT_FALSE(changed);
    EXPECT_NE(error, 0);
    expectUnreadableFileKept();
}
