/*
 * Checks how a program path is quoted for the Exec line of a desktop entry, and that switching
 * autostart on and off writes and deletes that entry in a temporary directory.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/Autostart.h"

namespace fs = std::filesystem;
using namespace orq::platform;

namespace {

TEST(DesktopExecValue, QuotesAndEscapes) {
    // Escaping happens twice: a quote in the path becomes \" and its backslash is then doubled,
    // giving \\" in the file, while one backslash ends up as four. A percent sign is doubled
    // because a single one starts a field code. A line break or an empty path yields an empty
    // value.
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/bin/orvandelquistram", R"("/usr/bin/orvandelquistram")"},
        {"/opt/my apps/orq", R"("/opt/my apps/orq")"},
        {"/a\"b/orq", R"("/a\\"b/orq")"},
        {"/a$HOME/`x`/orq", R"("/a\\$HOME/\\`x\\`/orq")"},
        {"/a\\b/orq", R"("/a\\\\b/orq")"},
        {"/100%/orq", R"("/100%%/orq")"},
        {"/a\nb", ""},
        {"", ""},
    };
    for (auto [path, exec] : cases) EXPECT_EQ(desktopExecValue(path), exec) << path;
}

TEST(XdgAutostart, WritesAndDeletesTheEntry) {
    char tmpl[] = "/tmp/orq-autostart-XXXXXX";
    std::string dir = ::mkdtemp(tmpl);
    std::string entry = dir + "/autostart/orvandelquistram.desktop";
    XdgAutostart autostart(entry, "/opt/orq dir/orvandelquistram");
    ASSERT_TRUE(autostart.set(true));
    std::ifstream in(entry);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
    EXPECT_NE(text.find("\nExec=\"/opt/orq dir/orvandelquistram\"\n"), std::string::npos);
    ASSERT_TRUE(autostart.set(false));
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_TRUE(autostart.set(false));  // already gone
    fs::remove_all(dir);
}

}  // namespace
