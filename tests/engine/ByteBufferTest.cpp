#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/net/ByteBuffer.h"

using orq::engine::ByteBuffer;

namespace {

void put(ByteBuffer& b, std::string_view s) {
    b.clear();
    b.append(s.data(), static_cast<int>(s.size()));
}

}  // namespace

TEST(ByteBuffer, KeepsZeroAfterDataAndGrowsKeepingContents) {
    ByteBuffer b(16);
    EXPECT_EQ(b.capacity(), 15);
    const std::string big(40, 'x');
    b.appendText("ab");
    b.appendText(big);
    EXPECT_EQ(b.length(), 42);
    EXPECT_GE(b.capacity(), 42 + 8192 - 1);
    EXPECT_EQ(b.view().substr(0, 3), "abx");
    EXPECT_EQ(b.byteAt(42), 0);  // the stored zero
    EXPECT_EQ(b.byteAt(43), 0);  // beyond: 0, no read
    EXPECT_EQ(b.pointerAt(43), nullptr);
    EXPECT_NE(b.pointerAt(42), nullptr);
    b.clear();
    EXPECT_EQ(b.length(), 0);
    EXPECT_EQ(b.byteAt(0), 0);
}

TEST(ByteBuffer, EditsCheckTheirRanges) {
    ByteBuffer b;
    put(b, "hello world");
    b.insertText(5, ",");
    EXPECT_EQ(b.view(), "hello, world");
    b.insertText(100, "x");  // beyond the end: nothing
    b.insertText(12, "!");   // at the end: appended
    EXPECT_EQ(b.view(), "hello, world!");
    b.remove(5, 1);
    EXPECT_EQ(b.view(), "hello world!");
    b.remove(10, 5);  // past the end: nothing
    EXPECT_EQ(b.view(), "hello world!");
    b.fill(0, 5, ' ');
    EXPECT_EQ(b.view(), "      world!");
    b.fill(8, 10, 'z');  // past the end: nothing
    EXPECT_EQ(b.view(), "      world!");
    EXPECT_TRUE(b.startsWith("world", 6, 5));
    EXPECT_FALSE(b.startsWith("world!!", 6, 7));  // past the end
    EXPECT_FALSE(b.startsWith("World", 6, 5));
}

struct FindCase {
    const char* data;
    const char* needle;
    int from;
    bool ignoreCase;
    int expected;
};

class ByteBufferFind : public testing::TestWithParam<FindCase> {};

TEST_P(ByteBufferFind, FindsFirstOccurrenceAtOrAfterStart) {
    const FindCase& c = GetParam();
    ByteBuffer b;
    put(b, c.data);
    const int got = c.ignoreCase ? b.findIgnoreCase(c.needle, c.from) : b.find(c.needle, c.from);
    EXPECT_EQ(got, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ByteBufferFind,
    testing::Values(FindCase{"GET / HTTP/1.0\r\n\r\n", "\r\n\r\n", 0, false, 14},
                    FindCase{"abcabc", "abc", 1, false, 3}, FindCase{"abcabc", "abc", 4, false, -1},
                    FindCase{"abc", "abc", 4, false, -1},  // start beyond length
                    FindCase{"abc", "", 3, false, 3},
                    FindCase{"User-AGENT: x", "user-agent: ", 0, true, 0},
                    FindCase{"User-AGENT: x", "user-agent: ", 0, false, -1},
                    FindCase{"xx<SCRIPT>", "<script", 0, true, 2},
                    FindCase{"aaaaab", "aab", 0, false, 3},
                    FindCase{"[\xc4]", "\xe4", 0, true, -1}));  // only ASCII letters fold

TEST(ByteBuffer, SearchStopsAtZeroByte) {
    const std::string data("abc\0needle", 10);
    ByteBuffer b;
    put(b, data);
    EXPECT_EQ(b.length(), 10);
    EXPECT_EQ(b.find("needle"), -1);
    EXPECT_EQ(b.findIgnoreCase("NEEDLE"), -1);
    EXPECT_EQ(b.find("needle", 4), 4);  // searching from after the zero works
}

// Storage is taken on first use and may be given back while empty; an untouched buffer
// behaves as an empty one everywhere, and one given back works again as before.
TEST(ByteBuffer, StorageIsTakenOnFirstUseAndGivenBackWhileEmpty) {
    ByteBuffer b(64);
    EXPECT_FALSE(b.allocated());
    EXPECT_EQ(b.capacity(), 63);
    EXPECT_EQ(b.view(), "");
    EXPECT_EQ(b.byteAt(0), 0);
    EXPECT_NE(b.pointerAt(0), nullptr);
    EXPECT_EQ(b.find("x"), -1);
    EXPECT_TRUE(b.startsWith("", 0, 0));
    b.remove(0, 0);
    b.fill(0, 0, 'x');
    b.clear();
    b.setLength(0);
    EXPECT_FALSE(b.allocated());

    // Writing straight into data() after a reserve, as a receive does.
    b.reserve(100);
    EXPECT_TRUE(b.allocated());
    EXPECT_GE(b.capacity(), 100);
    std::memcpy(b.data(), "hello", 5);
    b.setLength(5);
    EXPECT_EQ(b.view(), "hello");

    b.release();  // not empty: kept
    EXPECT_EQ(b.view(), "hello");
    b.clear();
    b.release();
    EXPECT_FALSE(b.allocated());
    EXPECT_GE(b.capacity(), 100);
    b.insertText(0, "again");
    EXPECT_EQ(b.view(), "again");
    EXPECT_EQ(b.byteAt(5), 0);

    // The first allocation is exactly what was asked when that exceeds the size.
    ByteBuffer big(16);
    big.appendText(std::string(1000, 'y'));
    EXPECT_EQ(big.length(), 1000);
    EXPECT_GE(big.capacity(), 1000);
    EXPECT_EQ(big.byteAt(1000), 0);
}
