#include "core/BinaryFile.h"
#include "core/DataFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using namespace orq;

namespace {

struct TempDir {
    fs::path path;
    TempDir() {
        std::string t = (fs::temp_directory_path() / "orq-datafile-XXXXXX").string();
        path = ::mkdtemp(t.data());
    }
    ~TempDir() { fs::remove_all(path); }
};

}  // namespace

TEST(BinaryReader, LengthLargerThanRestCountsAsEnd) {
    BinaryWriter w;
    w.u32(1000);  // a text claiming 1000 bytes
    w.u8('a');
    BinaryReader r(w.data());
    std::string s = "kept";
    EXPECT_FALSE(r.text(s));
    EXPECT_EQ(s, "kept");
    EXPECT_TRUE(r.atEnd());
    uint8_t b = 7;
    EXPECT_FALSE(r.u8(b));  // stays failed
}

TEST(BinaryReader, TextEndsAtFirstZeroByte) {
    BinaryWriter w;
    w.text(std::string("ab\0cd", 5));
    w.u16(0x1234);
    BinaryReader r(w.data());
    std::string s;
    ASSERT_TRUE(r.text(s));
    EXPECT_EQ(s, "ab");
    uint16_t v = 0;
    ASSERT_TRUE(r.u16(v));  // the bytes after the zero are still consumed
    EXPECT_EQ(v, 0x1234);
}

TEST(BinaryReader, HeaderComparedAsCText) {
    BinaryWriter w;
    w.header("ORVANDELQUISTRAM 1.DAT1");
    EXPECT_EQ(w.data().size(), 24u);
    EXPECT_TRUE(BinaryReader(w.data()).header("ORVANDELQUISTRAM 1.DAT1"));
    EXPECT_FALSE(BinaryReader(w.data()).header("ORVANDELQUISTRAM 2.DAT1"));
    EXPECT_FALSE(BinaryReader(w.data().substr(0, 10)).header("ORVANDELQUISTRAM 1.DAT1"));
}

TEST(BinaryWriter, LittleEndian) {
    BinaryWriter w;
    w.u32(0x01020304);
    w.i32(-2);
    EXPECT_EQ(w.data(), std::string("\x04\x03\x02\x01\xfe\xff\xff\xff", 8));
}

TEST(DataFile, AtomicWriteReplacesAndKeepsMode) {
    TempDir d;
    std::string p = (d.path / "x.dat").string();
    int err = 0;
    ASSERT_TRUE(writeFileAtomically(p, "one", err));
    ::chmod(p.c_str(), 0640);
    ASSERT_TRUE(writeFileAtomically(p, "two", err));
    std::string back;
    ASSERT_EQ(readWholeFile(p, back, err), ReadResult::Ok);
    EXPECT_EQ(back, "two");
    struct stat st {};
    ::stat(p.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(d.path), fs::directory_iterator()), 1);
}

TEST(DataFile, FailedWriteLeavesOldFile) {
    TempDir d;
    std::string p = (d.path / "x.dat").string();
    int err = 0;
    ASSERT_TRUE(writeFileAtomically(p, "old", err));
    EXPECT_FALSE(writeFileAtomically((d.path / "missing" / "x.dat").string(), "new", err));
    EXPECT_NE(err, 0);
    std::string back;
    readWholeFile(p, back, err);
    EXPECT_EQ(back, "old");
}

TEST(DataFile, MissingAndKeepFailed) {
    TempDir d;
    std::string p = (d.path / "proxies.dat").string();
    std::string out;
    int err = 0;
    EXPECT_EQ(readWholeFile(p, out, err), ReadResult::Missing);
    writeFileAtomically(p, "bad1", err);
    EXPECT_EQ(keepFailedFile(p), p + ".bad");
    writeFileAtomically(p, "bad2", err);
    EXPECT_EQ(keepFailedFile(p), p + ".bad.1");
    readWholeFile(p + ".bad", out, err);
    EXPECT_EQ(out, "bad1");
    EXPECT_FALSE(fs::exists(p));
}
