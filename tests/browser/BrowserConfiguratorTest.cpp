#include <gtest/gtest.h>

#include "BrowserTestSupport.h"
#include "browser/BrowserConfigurator.h"
#include "browser/ProfileFolders.h"
#include "browser/SystemProxy.h"

using namespace orq::browser;
using namespace orq::browser::test;

namespace {

class FakeSystemProxy : public SystemProxy {
public:
    bool set(std::string_view host, uint32_t port, ProxyMode mode) override {
        calls.push_back(std::string(host) + ":" + std::to_string(port) +
                        (mode == ProxyMode::Automatic ? " pac" : ""));
        return true;
    }
    bool remove() override {
        calls.push_back("off");
        return true;
    }
    std::vector<std::string> calls;
};

// A home folder with browser profiles, an empty /proc and a configurator over them.
class Configurator : public ::testing::Test {
protected:
    TempDir dir;
    fs::path home = dir.path / "home";
    fs::path proc = dir.path / "proc";
    RecordingSink sink;
    ScriptedQuestions questions{true};
    FakeSystemProxy proxy;
    BrowserConfigurator c{{home.string(), proc.string()}, proxy, sink, questions};

    void SetUp() override { fs::create_directories(proc); }
    std::string at(const std::string& relative) const { return (home / relative).string(); }
};

}  // namespace

TEST_F(Configurator, RefreshFindsOperaAndFirefoxFiles) {
    writeText(home / ".opera/operaprefs.ini", "");
    writeText(home / ".opera/b/opera6.ini", "");
    writeText(home / ".opera/a/deep/er/operaprefs.ini", "");
    writeText(home / ".opera/a/opera6.ini.bak", "");
    fs::create_directories(home / ".opera/a/deep/er/loop");
    fs::create_directory_symlink(home / ".opera", home / ".opera/a/deep/er/loop/back");

    fs::path elsewhere = dir.path / "elsewhere";
    writeText(home / ".mozilla/firefox/profiles.ini",
              "[General]\nStartWithLastProfile=1\n\n"
              "[Profile1]\nName=work\nIsRelative=0\nPath=" +
                  (elsewhere / "work.profile").string() +
                  "\n\n[Profile0]\nName=default\nIsRelative=1\nPath=abcd.default\nDefault=1\n\n"
                  "[Install4F96D1932A9F858E]\nDefault=abcd.default\nLocked=1\n");
    writeText(home / ".mozilla/firefox/abcd.default/prefs.js", "");
    writeText(home / ".mozilla/firefox/Crash Reports/events/prefs.js", "");
    writeText(home / ".mozilla/firefox/prefs.js", "");  // the base folder is not a profile
    writeText(elsewhere / "work.profile/prefs.js", "");
    writeText(elsewhere / "prefs.js", "");
    fs::create_directories(home / ".mozilla/firefox/empty.profile");

    c.refreshAll();
    EXPECT_EQ(c.list(kTabSystemProxy), std::vector<std::string>{"LAN Connection"});
    EXPECT_EQ(c.list(kTabOpera),
              (std::vector<std::string>{at(".opera/b/opera6.ini"), at(".opera/operaprefs.ini"),
                                        at(".opera/a/deep/er/operaprefs.ini")}));
    EXPECT_EQ(c.list(kTabFirefox),
              (std::vector<std::string>{at(".mozilla/firefox/Crash Reports/events/prefs.js"),
                                        at(".mozilla/firefox/abcd.default/prefs.js"),
                                        (elsewhere / "work.profile/prefs.js").string()}));
    EXPECT_TRUE(c.list(7).empty());
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(Configurator, ProfilesIniNamesRelativeAndAbsoluteFolders) {
    EXPECT_EQ(firefoxProfileFolders("", "/b"), std::vector<std::string>{});
    // A folder named twice is listed once; a path without IsRelative is taken by its form.
    const char* ini =
        "[Profile0]\r\nPath=x.default\r\nIsRelative=1\r\n[Profile1]\r\nIsRelative=1\r\n"
        "Path=x.default/\r\n[Profile2]\r\nPath=/abs/p\r\n[Profile3]\r\nPath=rel\r\n";
    EXPECT_EQ(firefoxProfileFolders(ini, "/b"),
              (std::vector<std::string>{"/b/x.default", "/abs/p", "/b/rel"}));
}

TEST_F(Configurator, NoSelectionWarnsPerTab) {
    struct Case {
        int tab;
        bool set;
        const char* text;
    };
    const Case cases[] = {
        {kTabSystemProxy, true,
         "PLEASE, SELECT INTERNET CONNECTION(S) YOU WANT TO SET ORVANDELQUISTRAM SETTINGS IN."},
        {kTabSystemProxy, false,
         "PLEASE, SELECT INTERNET CONNECTION(S) YOU WANT TO REMOVE ORVANDELQUISTRAM SETTINGS "
         "FROM"},
        {kTabOpera, true,
         "PLEASE, SELECT OPERA CONFIGURATION FILE YOU WANT TO SET ORVANDELQUISTRAM SETTINGS IN."},
        {kTabOpera, false,
         "PLEASE, SELECT OPERA CONFIGURATION FILE YOU WANT TO REMOVE ORVANDELQUISTRAM SETTINGS "
         "FROM"},
        {kTabFirefox, true,
         "PLEASE, SELECT FIREFOX CONFIGURATION FILE YOU WANT TO SET ORVANDELQUISTRAM SETTINGS "
         "IN."},
        {kTabFirefox, false,
         "PLEASE, SELECT FIREFOX CONFIGURATION FILE YOU WANT TO REMOVE ORVANDELQUISTRAM "
         "SETTINGS FROM"},
    };
    c.refreshAll();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        sink.messages.clear();
        // Rows that are not in the list count as no selection.
        std::vector<int> rows = k.tab == kTabSystemProxy ? std::vector<int>{} : std::vector<int>{3};
        ProxyOutcome r =
            k.set ? c.setProxySettings(k.tab, rows, 8080) : c.removeProxySettings(k.tab, rows);
        EXPECT_EQ(r, ProxyOutcome::NoSelection);
        EXPECT_EQ(sink.messages, (std::vector<Message>{{"WARNING", k.text}}));
    }
    EXPECT_TRUE(proxy.calls.empty());
    EXPECT_TRUE(questions.asked.empty());
}

TEST_F(Configurator, OperaFilesCarryTheAgentAndLoseItAgain) {
    std::string path = at("opera6.ini");
    writeText(path, "[Proxy]\nUse HTTP=0\nNo Proxy Servers=lan\n\n[Other]\nk=v\n");
    c.addFile(kTabOpera, path);
    c.addFile(kTabSystemProxy, path);  // connections are not files
    EXPECT_EQ(c.list(kTabSystemProxy).size(), 0u);
    ASSERT_EQ(c.setProxySettings(kTabOpera, {0}, 40000), ProxyOutcome::Completed);
    EXPECT_EQ(readText(path),
              "[Proxy]\nUse HTTP=1\nNo Proxy Servers=lan\nUse HTTPS=1\nHTTP "
              "Server=127.0.0.1:40000\nHTTPS Server=127.0.0.1:40000\n\n[Other]\nk=v\n");
    ASSERT_EQ(c.removeProxySettings(kTabOpera, {0}), ProxyOutcome::Completed);
    EXPECT_EQ(readText(path),
              "[Proxy]\nUse HTTP=0\nNo Proxy Servers=lan\nUse HTTPS=0\nHTTP Server=\nHTTPS "
              "Server=\n\n[Other]\nk=v\n");
    EXPECT_EQ(sink.messages, (std::vector<Message>{{"ORVANDELQUISTRAM", "COMPLETED."},
                                                   {"ORVANDELQUISTRAM", "COMPLETED."}}));
}

TEST_F(Configurator, FirefoxFileThatFailsDoesNotStopTheOthers) {
    std::string missing = at("gone/prefs.js");
    std::string good = at("p/prefs.js");
    writeText(good, "user_pref(\"network.proxy.http_port\", 3128);\n");
    c.addFile(kTabFirefox, missing);
    c.addFile(kTabFirefox, good);
    EXPECT_EQ(c.setProxySettings(kTabFirefox, {0, 1}, 8080), ProxyOutcome::Completed);
    EXPECT_TRUE(readText(good).starts_with("user_pref(\"network.proxy.http_port\",8080);\n"));
    EXPECT_EQ(sink.messages,
              (std::vector<Message>{
                  {"ERROR", "FILE OPEN ERROR " + std::to_string(ENOENT) + "\n" + missing},
                  {"ORVANDELQUISTRAM", "COMPLETED."}}));
    EXPECT_FALSE(fs::exists(missing));
}

TEST_F(Configurator, SystemProxyTabUsesTheLoopbackAddress) {
    c.refreshConnections();
    EXPECT_EQ(c.setProxySettings(kTabSystemProxy, {0}, 65535), ProxyOutcome::Completed);
    EXPECT_EQ(c.removeProxySettings(kTabSystemProxy, {0}), ProxyOutcome::Completed);
    c.setSystemProxyMode(ProxyMode::Automatic);
    EXPECT_EQ(c.setProxySettings(kTabSystemProxy, {0}, 8080), ProxyOutcome::Completed);
    EXPECT_EQ(proxy.calls,
              (std::vector<std::string>{"127.0.0.1:65535", "off", "127.0.0.1:8080 pac"}));
    EXPECT_STREQ(browserTabInfo(kTabSystemProxy).tabText, "SYSTEM PROXY ");
}

TEST_F(Configurator, DeleteRemovesTheSelectedRows) {
    for (const char* p : {"a", "b", "c", "d"}) c.addFile(kTabFirefox, p);
    c.deleteRows(kTabFirefox, {3, 1, 9, -1});
    EXPECT_EQ(c.list(kTabFirefox), (std::vector<std::string>{"a", "c"}));
    c.refreshConnections();
    c.deleteRows(kTabSystemProxy, {0});
    EXPECT_EQ(c.list(kTabSystemProxy).size(), 1u);
}
