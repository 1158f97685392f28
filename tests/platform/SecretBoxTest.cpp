/*
 * Seals passwords into printable text and opens them again, with the key kept in a file that is
 * made on first sealing. The key path is state shared by the whole process, so the fixture points
 * it into a new temporary directory before each test and resets it afterwards. The tests also
 * cover texts that were never sealed, damaged seals and key files that do not fit.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/SecretBox.h"

namespace fs = std::filesystem;
using namespace orq::platform;

namespace {

class SecretBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/orq-secret-XXXXXX";
        m_dir = ::mkdtemp(tmpl);
        // Neither parent directory exists yet, so the first protectSecret() has to create them
        // along with the key.
        m_key = m_dir + "/conf/orvandelquistram/secret.key";
        setSecretKeyPath(m_key);
    }
    void TearDown() override {
        setSecretKeyPath("");
        fs::remove_all(m_dir);
    }
    std::string m_dir;
    std::string m_key;
};

TEST_F(SecretBoxTest, RoundTripCreatesPrivateKeyOnFirstUse) {
    ASSERT_FALSE(fs::exists(m_key));
    std::string stored = protectSecret("s3cret pass;word");
    ASSERT_FALSE(stored.empty());
    EXPECT_TRUE(isProtectedSecret(stored));
    EXPECT_EQ(stored.find("s3cret"), std::string::npos);
    // The range 0x21 to 0x7e is printable ASCII without the space.
    for (unsigned char c : stored) EXPECT_TRUE(c >= 0x21 && c <= 0x7e) << int(c);
    EXPECT_EQ(stored.find(';'), std::string::npos);  // safe inside ";"-separated lists

    std::string plain;
    ASSERT_TRUE(unprotectSecret(stored, plain));
    EXPECT_EQ(plain, "s3cret pass;word");

    struct stat st {};
    ASSERT_EQ(::stat(m_key.c_str(), &st), 0);
    // Modes are compared exactly: the owner alone may read the key file or enter its directory.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);
    ASSERT_EQ(::stat(fs::path(m_key).parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Two seals of the same password differ (fresh nonce), both open.
    std::string again = protectSecret("s3cret pass;word");
    EXPECT_NE(again, stored);
    ASSERT_TRUE(unprotectSecret(again, plain));
    EXPECT_EQ(plain, "s3cret pass;word");
}

// Text that is not a seal passes through unchanged and counts as success, so plain stored
// passwords stay readable. plain starts as "x" to show that an empty input clears it.
TEST_F(SecretBoxTest, PlainAndEmptyTexts) {
    EXPECT_EQ(protectSecret(""), "");
    std::string plain = "x";
    ASSERT_TRUE(unprotectSecret("", plain));
    EXPECT_EQ(plain, "");
    ASSERT_TRUE(unprotectSecret("hunter2", plain));
    EXPECT_EQ(plain, "hunter2");
    EXPECT_FALSE(fs::exists(m_key));  // reading plain text never makes a key
}

TEST_F(SecretBoxTest, DamagedOrForeignSealsAreRefused) {
    std::string stored = protectSecret("pw");
    std::string flipped = stored;
    // Swaps one character near the end for a different letter, so the seal keeps its length and
    // alphabet and must be refused for its content.
    flipped[flipped.size() - 3] = flipped[flipped.size() - 3] == 'A' ? 'B' : 'A';
    const std::string cases[] = {
        "{orq-sb1}",     "{orq-sb1}!!!not base64!!!",
        "{orq-sb1}AAAA", stored.substr(0, stored.size() - 4),
        flipped,
    };
    for (const auto& c : cases) {
        // A refused seal must leave the caller's output as it was.
        std::string plain = "untouched";
        EXPECT_FALSE(unprotectSecret(c, plain)) << c;
        EXPECT_EQ(plain, "untouched");
    }

    // Sealed with another user's key: refused, and the other key is never overwritten.
    setSecretKeyPath(m_dir + "/other.key");
    std::string plain;
    EXPECT_FALSE(unprotectSecret(stored, plain));
    EXPECT_FALSE(fs::exists(m_dir + "/other.key"));
}

// The seal depends on the key's bytes and not on its path. The copy is made after
// setSecretKeyPath(), so that call must not need the file to exist.
TEST_F(SecretBoxTest, KeyIsReadBackFromFile) {
    std::string stored = protectSecret("pw");
    setSecretKeyPath(m_dir + "/elsewhere.key");
    fs::copy_file(m_key, m_dir + "/elsewhere.key");
    std::string plain;
    ASSERT_TRUE(unprotectSecret(stored, plain));
    EXPECT_EQ(plain, "pw");
}

// A key file of 5 bytes instead of 32 makes sealing fail with an empty result. The file is left
// alone, since replacing a key would make everything sealed with it unreadable. The braces close
// the stream before protectSecret() looks at the file.
TEST_F(SecretBoxTest, WrongSizedKeyFileIsNotReplaced) {
    fs::create_directories(fs::path(m_key).parent_path());
    { std::ofstream(m_key) << "short"; }
    EXPECT_EQ(protectSecret("pw"), "");
    EXPECT_EQ(fs::file_size(m_key), 5u);
}

}  // namespace
