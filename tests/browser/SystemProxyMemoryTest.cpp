// GIO falls back to keeping settings in memory when the desktop has no settings store: no other
// program sees them, so a write there must not be reported as done.

#include <gtest/gtest.h>
#include <stdlib.h>

#include "browser/SystemProxy.h"

using namespace orq::browser;

namespace {

constexpr auto kManual = ProxyMode::Manual;
// Before any GSettings use: this process has only the memory store.
const bool kMemoryBackend = [] { return ::setenv("GSETTINGS_BACKEND", "memory", 1) == 0; }();
}  // namespace

TEST(SystemProxyMemoryStore, SettingsOnlyKeptInMemoryAreNotReportedAsWritten) {
    ASSERT_TRUE(kMemoryBackend);
    GnomeSystemProxy proxy;
    std::string mode, host;
    int port = 0;
    ASSERT_TRUE(proxy.read(mode, "http", host, port)) << "gsettings-desktop-schemas is missing";
    EXPECT_FALSE(proxy.available());
    EXPECT_FALSE(proxy.set("127.0.0.1", 8080, kManual));
    EXPECT_FALSE(proxy.remove());
    DesktopSystemProxy desktops({&proxy});
    EXPECT_FALSE(desktops.set("127.0.0.1", 8080, kManual));
    EXPECT_TRUE(desktops.changedDesktops().empty());
}
