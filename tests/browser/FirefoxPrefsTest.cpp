#include <gtest/gtest.h>
#include <sys/stat.h>

#include "BrowserTestSupport.h"
#include "browser/FirefoxPrefs.h"

using namespace orq::browser;
using namespace orq::browser::test;

namespace {

const char kSetLines[] =
    "user_pref(\"network.proxy.type\",1);\n"
    "user_pref(\"network.proxy.http\",\"127.0.0.1\");\n"
    "user_pref(\"network.proxy.http_port\",8080);\n"
    "user_pref(\"network.proxy.socks\",\"127.0.0.1\");\n"
    "user_pref(\"network.proxy.socks_port\",8080);\n"
    "user_pref(\"network.proxy.ssl\",\"127.0.0.1\");\n"
    "user_pref(\"network.proxy.ssl_port\",8080);\n";

struct RewriteCase {
    const char* name;
    std::string before;
    const char* host;
    uint32_t port;
    std::string after;
};

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) nl = text.size();
        out.push_back(text.substr(pos, nl - pos));
        pos = nl + 1;
    }
    return out;
}

}  // namespace

TEST(FirefoxPrefs, RewriteCases) {
    const RewriteCase cases[] = {
        {"removing all seven leaves seven empty lines",
         "// head\n" + std::string(kSetLines) + "user_pref(\"x\", 2);\n", "", 8080,
         "// head\n\n\n\n\n\n\n\nuser_pref(\"x\", 2);\n"},
        {"setting into a file without entries appends seven lines",
         "user_pref(\"browser.x\", true);\n", "127.0.0.1", 8080,
         "user_pref(\"browser.x\", true);\n" + std::string(kSetLines)},
        {"setting into an empty file", "", "127.0.0.1", 8080, kSetLines},
        {"removing from a file without entries appends seven line breaks", "a\n", "", 8080,
         "a\n\n\n\n\n\n\n\n"},
        {"another http_port is replaced in place",
         "user_pref(\"a\", 1);\nuser_pref(\"network.proxy.http_port\", 3128);\nuser_pref(\"b\", "
         "2);\n",
         "127.0.0.1", 8080,
         "user_pref(\"a\", 1);\nuser_pref(\"network.proxy.http_port\",8080);\nuser_pref(\"b\", "
         "2);\nuser_pref(\"network.proxy.type\",1);\nuser_pref(\"network.proxy.http\",\"127.0.0."
         "1\");\nuser_pref(\"network.proxy.socks\",\"127.0.0.1\");\nuser_pref(\"network.proxy."
         "socks_port\",8080);\nuser_pref(\"network.proxy.ssl\",\"127.0.0.1\");\nuser_pref("
         "\"network.proxy.ssl_port\",8080);\n"},
        {"a port above 32767 stays positive",
         "user_pref(\"network.proxy.http_port\", 1);\nuser_pref(\"network.proxy.socks_port\", "
         "1);\nuser_pref(\"network.proxy.ssl_port\", 1);\n",
         "127.0.0.1", 65535,
         "user_pref(\"network.proxy.http_port\",65535);\nuser_pref(\"network.proxy.socks_port\","
         "65535);\nuser_pref(\"network.proxy.ssl_port\",65535);\nuser_pref(\"network.proxy.type\","
         "1);\nuser_pref(\"network.proxy.http\",\"127.0.0.1\");\nuser_pref(\"network.proxy.socks\","
         "\"127.0.0.1\");\nuser_pref(\"network.proxy.ssl\",\"127.0.0.1\");\n"},
        {"only the first entry of a name changes",
         "user_pref(\"network.proxy.type\", 2);\nuser_pref(\"network.proxy.type\", 4);\n", "", 1,
         "\nuser_pref(\"network.proxy.type\", 4);\n\n\n\n\n\n\n"},
        {"an entry without its semicolon ends with its line",
         "user_pref(\"network.proxy.type\", 2)\nuser_pref(\"keep.me\", 1);\n", "", 1,
         "\nuser_pref(\"keep.me\", 1);\n\n\n\n\n\n\n"},
        {"an appended entry starts a line of its own", "user_pref(\"a\", 1);", "127.0.0.1", 8080,
         "user_pref(\"a\", 1);\n" + std::string(kSetLines)},
        {"a damaged last entry does not swallow the appended ones",
         "user_pref(\"network.proxy.ssl_port\"", "127.0.0.1", 8080,
         "user_pref(\"network.proxy.ssl_port\",8080);\nuser_pref(\"network.proxy.type\",1);\n"
         "user_pref(\"network.proxy.http\",\"127.0.0.1\");\nuser_pref(\"network.proxy.http_"
         "port\",8080);\nuser_pref(\"network.proxy.socks\",\"127.0.0.1\");\nuser_pref("
         "\"network.proxy.socks_port\",8080);\nuser_pref(\"network.proxy.ssl\",\"127.0.0.1\");\n"},
        {"a damaged entry ends where the next one begins",
         "user_pref(\"network.proxy.type\" user_pref(\"keep.me\", 1);\n", "", 1,
         "user_pref(\"keep.me\", 1);\n\n\n\n\n\n\n"},
        {"CRLF line breaks stay",
         "user_pref(\"network.proxy.type\", 0);\r\nuser_pref(\"z\", 1);\r\n", "", 1,
         "\r\nuser_pref(\"z\", 1);\r\n\n\n\n\n\n\n"},
    };
    for (const RewriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rewriteFirefoxPrefs(c.before, c.host, c.port), c.after);
    }
}

TEST(FirefoxPrefs, HttpDoesNotMatchHttpPort) {
    // Only http_port is present: http must be appended, not written over http_port.
    std::string out =
        rewriteFirefoxPrefs("user_pref(\"network.proxy.http_port\", 3128);\n", "127.0.0.1", 9000);
    EXPECT_EQ(lines(out)[0], "user_pref(\"network.proxy.http_port\",9000);");
    EXPECT_NE(out.find("user_pref(\"network.proxy.http\",\"127.0.0.1\");\n"), std::string::npos);
}

class FirefoxPrefsFile : public ::testing::Test {
protected:
    TempDir dir;
    RecordingSink sink;
    std::string fixture = readText(fs::path(ORQ_TEST_FIXTURES) / "browser" / "prefs.js");
    fs::path path = dir.path / "prefs.js";
};

TEST_F(FirefoxPrefsFile, RealProfileKeepsEveryOtherLine) {
    ASSERT_GT(fixture.size(), 1000u);
    writeText(path, fixture);
    const std::vector<std::string> before = lines(fixture);
    const std::string keys[] = {"type",       "http", "http_port", "socks",
                                "socks_port", "ssl",  "ssl_port"};
    auto isOurs = [&](const std::string& line) {
        for (const std::string& k : keys)
            if (line.starts_with("user_pref(\"network.proxy." + k + "\"")) return true;
        return false;
    };

    ASSERT_TRUE(rewriteFirefoxFile(path.string(), "127.0.0.1", 40000, sink));
    std::vector<std::string> set = lines(readText(path));
    ASSERT_EQ(set.size(), before.size());  // every entry was there: replaced in place
    for (size_t i = 0; i < before.size(); ++i) {
        if (isOurs(before[i]))
            EXPECT_TRUE(isOurs(set[i]) && set[i].ends_with(");")) << set[i];
        else
            EXPECT_EQ(set[i], before[i]);
    }
    std::string text = readText(path);
    EXPECT_NE(text.find("user_pref(\"network.proxy.http_port\",40000);"), std::string::npos);
    EXPECT_NE(text.find("user_pref(\"network.proxy.ssl\",\"127.0.0.1\");"), std::string::npos);
    EXPECT_NE(text.find("user_pref(\"network.proxy.backup.ssl\", \"10.1.1.1\");"),
              std::string::npos);
    // Setting twice changes nothing more.
    ASSERT_TRUE(rewriteFirefoxFile(path.string(), "127.0.0.1", 40000, sink));
    EXPECT_EQ(readText(path), text);

    ASSERT_TRUE(rewriteFirefoxFile(path.string(), "", 0, sink));
    std::vector<std::string> removed = lines(readText(path));
    ASSERT_EQ(removed.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(removed[i], isOurs(before[i]) ? std::string() : before[i]);
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(FirefoxPrefsFile, RemovePutsBackWhatSetReplaced) {
    const std::string users =
        "user_pref(\"a\", 1);\nuser_pref(\"network.proxy.type\", 4);\n"
        "user_pref(\"network.proxy.socks\", \"10.0.0.9\");\nuser_pref(\"z\", 2);\n";
    const std::string state = (dir.path / kFirefoxStateFileName).string();
    writeText(path, users);
    ASSERT_TRUE(rewriteFirefoxFile(path.string(), "127.0.0.1", 8080, sink, state));
    EXPECT_TRUE(firefoxPointsAt(readText(path), "127.0.0.1", 8080));
    // SET again, and at a listen port moved since: what is kept stays the user's own.
    ASSERT_TRUE(rewriteFirefoxFile(path.string(), "127.0.0.1", 8080, sink, state));
    ASSERT_TRUE(rewriteFirefoxFile(path.string(), "127.0.0.1", 9090, sink, state));
    // Firefox's own prefs file holds nothing of ours beyond its seven entries.
    EXPECT_EQ(readText(path).find("orvandelquistram"), std::string::npos);

    ASSERT_TRUE(rewriteFirefoxFile(path.string(), "", 0, sink, state));
    const std::string removed = readText(path);
    EXPECT_EQ(firefoxProxyEntries(removed), firefoxProxyEntries(users));
    EXPECT_EQ(lines(removed)[1], "user_pref(\"network.proxy.type\", 4);");
    EXPECT_EQ(lines(removed)[2], "user_pref(\"network.proxy.socks\", \"10.0.0.9\");");
    EXPECT_FALSE(firefoxPointsAt(removed, "127.0.0.1", 9090));
    // Forgotten once put back: the next REMOVE removes, as without a state file.
    ASSERT_TRUE(rewriteFirefoxFile(path.string(), "", 0, sink, state));
    EXPECT_TRUE(firefoxProxyEntries(readText(path)).empty());
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(FirefoxPrefsFile, EachFileKeepsItsOwnEntries) {
    const std::string state = (dir.path / kFirefoxStateFileName).string();
    const fs::path other = dir.path / "other" / "prefs.js";
    writeText(path, "user_pref(\"network.proxy.type\", 4);\n");
    writeText(other, "user_pref(\"network.proxy.type\", 0);\n");
    ASSERT_TRUE(rewriteFirefoxFile(path.string(), "127.0.0.1", 8080, sink, state));
    ASSERT_TRUE(rewriteFirefoxFile(other.string(), "127.0.0.1", 8080, sink, state));
    ASSERT_TRUE(rewriteFirefoxFile(other.string(), "", 0, sink, state));
    ASSERT_TRUE(rewriteFirefoxFile(path.string(), "", 0, sink, state));
    EXPECT_EQ(firefoxProxyEntries(readText(path)).at("network.proxy.type"),
              "user_pref(\"network.proxy.type\", 4);");
    EXPECT_EQ(firefoxProxyEntries(readText(other)).at("network.proxy.type"),
              "user_pref(\"network.proxy.type\", 0);");
}

TEST_F(FirefoxPrefsFile, UnreadableOrMissingFileIsReportedAndLeftAlone) {
    // A folder where the file should be cannot be read.
    fs::create_directory(path);
    EXPECT_FALSE(rewriteFirefoxFile(path.string(), "127.0.0.1", 8080, sink));
    EXPECT_TRUE(fs::is_directory(path));
    fs::remove(path);

    EXPECT_FALSE(rewriteFirefoxFile(path.string(), "127.0.0.1", 8080, sink));
    EXPECT_FALSE(fs::exists(path));  // never created
    ASSERT_EQ(sink.messages.size(), 2u);
    const std::string where = "\n" + path.string();
    EXPECT_EQ(sink.messages[0],
              (Message{"ERROR", "FILE OPEN ERROR " + std::to_string(EISDIR) + where}));
    EXPECT_EQ(sink.messages[1],
              (Message{"ERROR", "FILE OPEN ERROR " + std::to_string(ENOENT) + where}));
    // No temporary file is left behind either.
    EXPECT_TRUE(fs::is_empty(dir.path));
}

TEST_F(FirefoxPrefsFile, LinkedFileIsRewrittenWhereItLivesWithItsMode) {
    fs::path real = dir.path / "sync" / "prefs.js";
    writeText(real, "user_pref(\"a\", 1);\n");
    ::chmod(real.c_str(), 0640);
    fs::create_symlink(real, path);
    ASSERT_TRUE(rewriteFirefoxFile(path.string(), "127.0.0.1", 8080, sink));
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(readText(real), "user_pref(\"a\", 1);\n" + std::string(kSetLines));
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}
