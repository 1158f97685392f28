#include <gtest/gtest.h>
#include <stdlib.h>

#include "BrowserTestSupport.h"
#include "browser/BrowserConfigurator.h"
#include "browser/SystemProxy.h"

using namespace orq::browser;
using namespace orq::browser::test;

namespace {

// Before any GSettings use: every write of these tests goes to memory, never to the desktop.
const bool kMemoryBackend = [] { return ::setenv("GSETTINGS_BACKEND", "memory", 1) == 0; }();

bool schemaInstalled() {
    return fs::exists("/usr/share/glib-2.0/schemas/org.gnome.system.proxy.gschema.xml");
}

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

}  // namespace

TEST(SystemProxy, SetPointsEveryProtocolAtTheAgentAndRemoveSwitchesOff) {
    ASSERT_TRUE(kMemoryBackend);
    if (!schemaInstalled()) GTEST_SKIP() << "gsettings-desktop-schemas is not installed";
    GnomeSystemProxy proxy;
    ASSERT_TRUE(proxy.set("127.0.0.1", 40000));  // above 32767: still the same number
    for (const char* child : {"http", "https", "socks"}) {
        SCOPED_TRACE(child);
        Values v = readBack(proxy, child);
        EXPECT_EQ(v.mode, "manual");
        EXPECT_EQ(v.host, "127.0.0.1");
        EXPECT_EQ(v.port, 40000);
    }
    ASSERT_TRUE(proxy.remove());
    Values v = readBack(proxy, "http");
    EXPECT_EQ(v.mode, "none");
    EXPECT_EQ(v.host, "127.0.0.1");  // the addresses stay
    EXPECT_EQ(v.port, 40000);
    EXPECT_FALSE(proxy.set("127.0.0.1", 70000));
}

TEST(SystemProxy, MissingSchemaFailsInsteadOfAborting) {
    TempDir empty;
    GnomeSystemProxy proxy(empty.str());
    EXPECT_FALSE(proxy.set("127.0.0.1", 8080));
    EXPECT_FALSE(proxy.remove());
}

TEST(SystemProxy, SettingsOnlyKeptInMemoryAreNotReportedAsWritten) {
    ASSERT_TRUE(kMemoryBackend);
    if (!schemaInstalled()) GTEST_SKIP() << "gsettings-desktop-schemas is not installed";
    GnomeSystemProxy proxy;
    // The memory store is now the process's store; GIO keeps it for the process's life, so
    // nothing below can reach the desktop's settings.
    Values before = readBack(proxy, "http");
    // Without GSETTINGS_BACKEND=memory, a memory store is GIO's fallback when the desktop has
    // no settings store: nothing would see the proxy.
    ::unsetenv("GSETTINGS_BACKEND");
    bool set = proxy.set("127.0.0.1", 8080);
    bool removed = proxy.remove();
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    EXPECT_FALSE(set);
    EXPECT_FALSE(removed);
    Values after = readBack(proxy, "http");
    EXPECT_EQ(after.mode, before.mode);
    EXPECT_EQ(after.port, before.port);
}

TEST(SystemProxy, ConnectionTabReportsTheOutcome) {
    ASSERT_TRUE(kMemoryBackend);
    if (!schemaInstalled()) GTEST_SKIP() << "gsettings-desktop-schemas is not installed";
    TempDir home, proc, empty;
    RecordingSink sink;
    FixedAnswer yes(true);
    GnomeSystemProxy real;
    GnomeSystemProxy missing(empty.str());
    BrowserPaths paths{home.str(), proc.str()};

    CBrowserConfigurator ok(paths, real, sink, yes);
    ok.refreshAll();
    ASSERT_EQ(ok.list(kTabSystemProxy), std::vector<std::string>{"LAN Connection"});
    EXPECT_EQ(ok.setProxySettings(kTabSystemProxy, {0}, 8123), ProxyOutcome::Completed);
    EXPECT_EQ(readBack(real, "https").port, 8123);
    EXPECT_EQ(ok.removeProxySettings(kTabSystemProxy, {0}), ProxyOutcome::Completed);
    EXPECT_EQ(readBack(real, "https").mode, "none");
    EXPECT_FALSE(ok.setConnectionProxy("Dial-up", 8123));  // no phone book on this desktop

    CBrowserConfigurator failing(paths, missing, sink, yes);
    failing.refreshAll();
    EXPECT_EQ(failing.setProxySettings(kTabSystemProxy, {0}, 8123), ProxyOutcome::Failed);
    EXPECT_EQ(failing.removeProxySettings(kTabSystemProxy, {0}), ProxyOutcome::Failed);

    const std::vector<Message> expected = {
        {"ORVANDELQUISTRAM", "COMPLETED."},
        {"ORVANDELQUISTRAM", "COMPLETED."},
        {"WARNING", "OPERATION FAILED."},
        {"WARNING", "OPERATION FAILED."},
    };
    EXPECT_EQ(sink.messages, expected);
}
