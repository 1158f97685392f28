// The desktop's system proxy written for real: GNOME through GSettings' keyfile store (a real,
// persistent settings store, kept in a temporary configuration folder) and KDE Plasma through
// kioslaverc in that folder. Nothing here reaches the tester's own desktop.

#include <gtest/gtest.h>
#include <stdlib.h>

#include "BrowserTestSupport.h"
#include "browser/BrowserConfigurator.h"
#include "browser/KdeSystemProxy.h"
#include "browser/SystemProxy.h"

using namespace orq::browser;
using namespace orq::browser::test;

namespace {

constexpr auto kManual = ProxyMode::Manual;
constexpr auto kPac = ProxyMode::Automatic;

// Before any GSettings use: the keyfile store in a configuration folder of the test's own.
const fs::path kConfigHome = [] {
    std::string t = (fs::temp_directory_path() / "orq-gsettings-XXXXXX").string();
    fs::path dir = ::mkdtemp(t.data());
    ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    ::setenv("GSETTINGS_BACKEND", "keyfile", 1);
    return dir;
}();

struct Values {
    std::string mode;
    std::string host;
    int port = -1;
};

Values readBack(const GnomeSystemProxy& proxy, const char* child) {
    Values v;
    EXPECT_TRUE(proxy.read(v.mode, child, v.host, v.port));
    return v;
}

std::string keyfileText() {
    return readText(kConfigHome / "glib-2.0/settings/keyfile");
}

// A KDE desktop in its own folder, with a dbus-send that records how it was called.
struct KdeDesktop {
    TempDir dir;
    fs::path bin = dir.path / "bin";
    fs::path calls = dir.path / "dbus-calls";
    KdeSystemProxy proxy{(dir.path / "config").string(), bin.string(), "KDE"};

    KdeDesktop() {
        writeText(bin / "dbus-send", "#!/bin/sh\necho \"$@\" >> '" + calls.string() + "'\n");
        fs::permissions(bin / "dbus-send", fs::perms::owner_all);
    }
    std::string file() const { return readText(proxy.filePath()); }
};

}  // namespace

TEST(SystemProxy, GnomeSetPointsEveryProtocolAtTheAgentAndRemoveSwitchesOff) {
    GnomeSystemProxy proxy;
    ASSERT_TRUE(proxy.available()) << "gsettings-desktop-schemas must be installed";
    ASSERT_TRUE(proxy.set("127.0.0.1", 40000, kManual));  // above 32767: still the same number
    for (const char* child : {"http", "https", "socks"}) {
        SCOPED_TRACE(child);
        Values v = readBack(proxy, child);
        EXPECT_EQ(v.mode, "manual");
        EXPECT_EQ(v.host, "127.0.0.1");
        EXPECT_EQ(v.port, 40000);
    }
    // Written to the store other programs read, not only kept in this process.
    EXPECT_NE(keyfileText().find("mode='manual'"), std::string::npos) << keyfileText();
    EXPECT_TRUE(proxy.pointsAt("127.0.0.1", 40000));
    ASSERT_TRUE(proxy.remove());
    Values v = readBack(proxy, "http");
    EXPECT_EQ(v.mode, "none");
    EXPECT_EQ(v.host, "127.0.0.1");  // the addresses stay
    EXPECT_EQ(v.port, 40000);
    EXPECT_FALSE(proxy.pointsAt("127.0.0.1", 40000));
    EXPECT_FALSE(proxy.set("127.0.0.1", 70000, kManual));
}

TEST(SystemProxy, GnomeRestorePutsBackWhatSetReplacedOnlyWhileItStillPointsAtTheAgent) {
    GnomeSystemProxy proxy;
    ASSERT_TRUE(proxy.available());
    // The user's own proxy.
    ASSERT_TRUE(proxy.set("10.1.2.3", 3128, kManual));
    ProxySnapshot users = proxy.capture();
    EXPECT_EQ(users.at("gnome.mode"), "'manual'");
    EXPECT_EQ(users.at("gnome.http.port"), "3128");

    ASSERT_TRUE(proxy.set("127.0.0.1", 8080, kManual));
    ASSERT_TRUE(proxy.restore(users, "127.0.0.1", 8080));
    Values v = readBack(proxy, "socks");
    EXPECT_EQ(v.mode, "manual");
    EXPECT_EQ(v.host, "10.1.2.3");
    EXPECT_EQ(v.port, 3128);
    EXPECT_EQ(proxy.capture(), users);

    // The user chose another proxy since: left alone.
    ASSERT_TRUE(proxy.set("10.9.9.9", 1080, kManual));
    ASSERT_TRUE(proxy.restore(users, "127.0.0.1", 8080));
    EXPECT_EQ(readBack(proxy, "http").host, "10.9.9.9");

    // A damaged saved value is refused, never stored as another type.
    ASSERT_TRUE(proxy.set("127.0.0.1", 8080, kManual));
    ProxySnapshot damaged = users;
    damaged["gnome.http.port"] = "'not a number'";
    EXPECT_FALSE(proxy.restore(damaged, "127.0.0.1", 8080));
    EXPECT_EQ(readBack(proxy, "http").port, 8080);
}

TEST(SystemProxy, GnomeAutomaticModePointsAtTheAgentsAutoConfigFile) {
    GnomeSystemProxy proxy;
    ASSERT_TRUE(proxy.available());
    // The user's own auto-config file, then a manual proxy of their own.
    struct Case {
        const char* name;
        const char* mode;
    };
    for (const Case c : {Case{"auto", "'auto'"}, Case{"manual", "'manual'"}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(proxy.set("wpad.lan", 80, kPac));
        ASSERT_TRUE(proxy.set("10.1.2.3", 3128, kManual));
        if (std::string_view(c.name) == "auto") {
            ASSERT_TRUE(proxy.set("wpad.lan", 80, kPac));
        }
        const ProxySnapshot users = proxy.capture();
        EXPECT_EQ(users.at("gnome.mode"), c.mode);
        EXPECT_EQ(users.at("gnome.autoconfig-url"), "'http://wpad.lan:80/proxy.pac'");

        ASSERT_TRUE(proxy.set("127.0.0.1", 40000, kPac));
        EXPECT_EQ(readBack(proxy, "http").mode, "auto");
        EXPECT_EQ(proxy.capture().at("gnome.autoconfig-url"), "'http://127.0.0.1:40000/proxy.pac'");
        EXPECT_EQ(readBack(proxy, "http").host, "10.1.2.3");  // the manual proxy stays
        EXPECT_NE(keyfileText().find("autoconfig-url='http://127.0.0.1:40000/proxy.pac'"),
                  std::string::npos)
            << keyfileText();
        EXPECT_TRUE(proxy.pointsAt("127.0.0.1", 40000));
        EXPECT_FALSE(proxy.pointsAt("127.0.0.1", 40001));

        ASSERT_TRUE(proxy.restore(users, "127.0.0.1", 40000));
        EXPECT_EQ(proxy.capture(), users);
        EXPECT_FALSE(proxy.pointsAt("127.0.0.1", 40000));
    }
    // Manual and automatic point at the agent each in its own way.
    ASSERT_TRUE(proxy.set("127.0.0.1", 8080, kManual));
    EXPECT_TRUE(proxy.pointsAt("127.0.0.1", 8080));
    EXPECT_FALSE(proxy.set("127.0.0.1", 0, kPac));
    EXPECT_EQ(pacFileUrl("::1", 8080), "http://[::1]:8080/proxy.pac");
}

TEST(SystemProxy, MissingSchemaFailsInsteadOfAborting) {
    TempDir empty;
    GnomeSystemProxy proxy(empty.str());
    EXPECT_FALSE(proxy.available());
    EXPECT_FALSE(proxy.set("127.0.0.1", 8080, kManual));
    EXPECT_FALSE(proxy.remove());
    EXPECT_TRUE(proxy.capture().empty());
}

TEST(SystemProxy, KdeWritesKioslavercAsKdesOwnToolsAndTellsTheSession) {
    KdeDesktop kde;
    ASSERT_TRUE(kde.proxy.available());
    writeText(kde.proxy.filePath(),
              "[$Version]\nupdate_info=kio.upd:kf5-uuid\n\n[Proxy Settings]\nProxyType=0\n"
              "Proxy Config Script=\n\n[Cache Settings]\nMaxCacheSize=5120\n");
    ASSERT_TRUE(kde.proxy.set("127.0.0.1", 40000, kManual));
    EXPECT_EQ(kde.file(),
              "[$Version]\nupdate_info=kio.upd:kf5-uuid\n\n[Proxy Settings]\nProxyType=1\n"
              "Proxy Config Script=\nhttpProxy=http://127.0.0.1 40000\n"
              "httpsProxy=http://127.0.0.1 40000\nsocksProxy=socks://127.0.0.1 40000\n"
              "NoProxyFor=localhost,127.0.0.0/8,::1\nReversedException=false\n\n"
              "[Cache Settings]\nMaxCacheSize=5120\n");
    EXPECT_TRUE(kde.proxy.pointsAt("127.0.0.1", 40000));
    EXPECT_EQ(readText(kde.calls),
              "--session --type=signal /KIO/Scheduler "
              "org.kde.KIO.Scheduler.reparseSlaveConfiguration string:\n");

    ASSERT_TRUE(kde.proxy.remove());
    EXPECT_NE(kde.file().find("ProxyType=0\n"), std::string::npos);
    EXPECT_NE(kde.file().find("httpProxy=http://127.0.0.1 40000\n"), std::string::npos);
    EXPECT_FALSE(kde.proxy.pointsAt("127.0.0.1", 40000));
}

TEST(SystemProxy, KdeRestorePutsBackTheReplacedValues) {
    KdeDesktop kde;
    const std::string users =
        "[Proxy Settings]\nProxyType=1\nhttpProxy=http://proxy.example 3128\n"
        "NoProxyFor=.example\nReversedException=true\n";
    writeText(kde.proxy.filePath(), users);
    ProxySnapshot saved = kde.proxy.capture();
    EXPECT_EQ(saved.at("kde.httpProxy"), "http://proxy.example 3128");
    ASSERT_TRUE(kde.proxy.set("127.0.0.1", 8080, kManual));
    ASSERT_TRUE(kde.proxy.restore(saved, "127.0.0.1", 8080));
    EXPECT_EQ(kde.proxy.capture(), saved);
    EXPECT_FALSE(kde.proxy.pointsAt("127.0.0.1", 8080));

    // No file before: put back to KDE's default, no proxy.
    KdeDesktop fresh;
    ProxySnapshot none = fresh.proxy.capture();
    EXPECT_TRUE(none.empty());
    ASSERT_TRUE(fresh.proxy.set("127.0.0.1", 8080, kManual));
    ASSERT_TRUE(fresh.proxy.restore(none, "127.0.0.1", 8080));
    EXPECT_EQ(fresh.file(), "[Proxy Settings]\nProxyType=0\n");
}

TEST(SystemProxy, KdeAutomaticModeWritesTheScriptUrlAndRestoresBothModes) {
    KdeDesktop kde;
    const std::string users =
        "[Proxy Settings]\nProxyType=1\nhttpProxy=http://proxy.example 3128\n"
        "Proxy Config Script=http://wpad.lan/wpad.dat\n";
    writeText(kde.proxy.filePath(), users);
    const ProxySnapshot saved = kde.proxy.capture();
    EXPECT_EQ(saved.at("kde.Proxy Config Script"), "http://wpad.lan/wpad.dat");
    ASSERT_TRUE(kde.proxy.set("127.0.0.1", 40000, kPac));
    EXPECT_EQ(kde.file(),
              "[Proxy Settings]\nProxyType=2\nhttpProxy=http://proxy.example 3128\n"
              "Proxy Config Script=http://127.0.0.1:40000/proxy.pac\n");
    EXPECT_TRUE(kde.proxy.pointsAt("127.0.0.1", 40000));
    EXPECT_FALSE(kde.proxy.pointsAt("127.0.0.1", 40001));
    EXPECT_NE(readText(kde.calls).find("reparseSlaveConfiguration"), std::string::npos);
    ASSERT_TRUE(kde.proxy.restore(saved, "127.0.0.1", 40000));
    EXPECT_EQ(kde.file(), users);

    // The user's own auto-config file, replaced by a manual proxy and put back.
    const std::string script = "[Proxy Settings]\nProxyType=2\nProxy Config Script=file:///a.pac\n";
    writeText(kde.proxy.filePath(), script);
    const ProxySnapshot own = kde.proxy.capture();
    ASSERT_TRUE(kde.proxy.set("127.0.0.1", 8080, kManual));
    EXPECT_TRUE(kde.proxy.pointsAt("127.0.0.1", 8080));
    ASSERT_TRUE(kde.proxy.restore(own, "127.0.0.1", 8080));
    EXPECT_EQ(kde.file(), script);

    // No file before: the script's URL goes with the rest.
    KdeDesktop fresh;
    ASSERT_TRUE(fresh.proxy.set("127.0.0.1", 8080, kPac));
    ASSERT_TRUE(fresh.proxy.restore({}, "127.0.0.1", 8080));
    EXPECT_EQ(fresh.file(), "[Proxy Settings]\nProxyType=0\n");
}

TEST(SystemProxy, KdeLeavesFilesItMustNotWriteUntouched) {
    struct Case {
        const char* name;
        std::string text;
        const char* problem;
    };
    const Case cases[] = {
        {"binary", std::string("[Proxy Settings]\nProxyType=0\n\0\x01\x02", 30),
         "IS NOT A PREFERENCE FILE"},
        {"file locked", "[$i]\n[Proxy Settings]\nProxyType=0\n", "LOCKED"},
        {"group locked", "[Proxy Settings][$i]\nProxyType=0\n", "LOCKED"},
        {"key locked", "[Proxy Settings]\nProxyType[$i]=0\n", "LOCKED"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KdeDesktop kde;
        writeText(kde.proxy.filePath(), c.text);
        EXPECT_FALSE(kde.proxy.set("127.0.0.1", 8080, kManual));
        EXPECT_NE(kde.proxy.problem().find(c.problem), std::string::npos) << kde.proxy.problem();
        EXPECT_EQ(kde.file(), c.text);
        EXPECT_FALSE(fs::exists(kde.calls));
    }
    // Another group's lock does not stop the proxy.
    KdeDesktop kde;
    writeText(kde.proxy.filePath(), "[Cache Settings][$i]\nMaxCacheSize=1\n");
    EXPECT_TRUE(kde.proxy.set("127.0.0.1", 8080, kManual));
}

TEST(SystemProxy, KdeIsAvailableOnlyWhereKdeIs) {
    TempDir dir;
    const std::string config = (dir.path / "config").string();
    EXPECT_FALSE(KdeSystemProxy(config, (dir.path / "bin").string(), "GNOME").available());
    EXPECT_TRUE(KdeSystemProxy(config, "", "KDE").available());
    writeText(dir.path / "bin/kwriteconfig5", "#!/bin/sh\n");
    fs::permissions(dir.path / "bin/kwriteconfig5", fs::perms::owner_all);
    EXPECT_TRUE(KdeSystemProxy(config, (dir.path / "bin").string(), "").available());
    writeText(dir.path / "config/kioslaverc", "");
    EXPECT_TRUE(KdeSystemProxy(config, "", "").available());
}

TEST(SystemProxy, ConnectionTabSaysWhichDesktopsItChanged) {
    TempDir home, proc, empty;
    RecordingSink sink;
    FixedAnswer yes(true);
    GnomeSystemProxy gnome;
    GnomeSystemProxy noGnome(empty.str());
    KdeDesktop kde;
    BrowserPaths paths{home.str(), proc.str()};

    DesktopSystemProxy both({&gnome, &kde.proxy});
    BrowserConfigurator ok(paths, both, sink, yes);
    ok.refreshAll();
    ASSERT_EQ(ok.list(kTabSystemProxy), std::vector<std::string>{"LAN Connection"});
    EXPECT_EQ(ok.setProxySettings(kTabSystemProxy, {0}, 8123), ProxyOutcome::Completed);
    EXPECT_EQ(readBack(gnome, "https").port, 8123);
    EXPECT_TRUE(kde.proxy.pointsAt("127.0.0.1", 8123));
    EXPECT_EQ(ok.removeProxySettings(kTabSystemProxy, {0}), ProxyOutcome::Completed);
    EXPECT_EQ(readBack(gnome, "https").mode, "none");
    EXPECT_FALSE(ok.setConnectionProxy("Dial-up", 8123));  // no phone book on this desktop

    // KDE alone, GNOME's schema missing: only KDE is named.
    DesktopSystemProxy kdeOnly({&noGnome, &kde.proxy});
    BrowserConfigurator plasma(paths, kdeOnly, sink, yes);
    plasma.refreshAll();
    EXPECT_EQ(plasma.setProxySettings(kTabSystemProxy, {0}, 8123), ProxyOutcome::Completed);

    // A desktop that refuses makes the operation fail and says why.
    writeText(kde.proxy.filePath(), "[Proxy Settings][$i]\nProxyType=0\n");
    EXPECT_EQ(ok.setProxySettings(kTabSystemProxy, {0}, 8123), ProxyOutcome::Failed);

    // No desktop at all.
    DesktopSystemProxy nothing({&noGnome});
    BrowserConfigurator failing(paths, nothing, sink, yes);
    failing.refreshAll();
    EXPECT_EQ(failing.removeProxySettings(kTabSystemProxy, {0}), ProxyOutcome::Failed);

    const std::vector<Message> expected = {
        {"ORVANDELQUISTRAM", "COMPLETED.\nDESKTOPS CHANGED: GNOME, KDE PLASMA."},
        {"ORVANDELQUISTRAM", "COMPLETED.\nDESKTOPS CHANGED: GNOME, KDE PLASMA."},
        {"ORVANDELQUISTRAM", "COMPLETED.\nDESKTOPS CHANGED: KDE PLASMA."},
        {"WARNING", "OPERATION FAILED.\nKDE PLASMA: THE PROXY SETTINGS IN " + kde.proxy.filePath() +
                        " ARE LOCKED BY THE ADMINISTRATOR.\nDESKTOPS CHANGED: GNOME."},
        {"WARNING", "OPERATION FAILED."},
    };
    EXPECT_EQ(sink.messages, expected);
}
