// The system proxy against GNOME's own settings store: dconf-service on a private session bus,
// its database in a temporary folder. What counts is what the rest of the desktop reads
// (`gsettings get` in a process of its own), never only what this process believes.

#include <gtest/gtest.h>

#include "support/MessageSinks.h"
#include "../e2e/PrivateDconf.h"
#include "agent/SystemProxyFollower.h"
#include "browser/SystemProxy.h"

using namespace orq;
using namespace orq::test;

namespace {

constexpr auto kManual = browser::ProxyMode::Manual;
constexpr auto kPac = browser::ProxyMode::Automatic;

// Before anything in this process touches GIO. This process reads the store from another
// runtime folder than dconf-service's, as a program started outside the session does: it never
// sees the service's change flags, so whatever it judges on an old picture of the store shows.
PrivateDconf& dconf() {
    static PrivateDconf bus;
    static const bool elsewhere = ::setenv("XDG_RUNTIME_DIR", bus.otherRuntimeDir().c_str(), 1);
    (void)elsewhere;
    return bus;
}
[[maybe_unused]] const bool kBusFirst = (dconf(), true);

constexpr char kSchema[] = "org.gnome.system.proxy";

std::string desktopMode() {
    return PrivateDconf::get(kSchema, "mode");
}

class SystemProxyDconf : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dconf().running()) << "dbus-daemon and dconf-service must be installed";
        ASSERT_TRUE(gnome.available()) << "GIO must find dconf: dconf-gsettings-backend";
        // The user's own setting, written as GNOME's settings panel would.
        ASSERT_TRUE(PrivateDconf::set(kSchema, "mode", "auto"));
        ASSERT_TRUE(PrivateDconf::set(std::string(kSchema) + ".http", "host", "proxy.lan"));
    }

    TempDir dir;
    CollectingSink sink;
    browser::GnomeSystemProxy gnome;
    browser::DesktopSystemProxy desktops{std::vector<browser::DesktopProxy*>{&gnome}};
};

TEST_F(SystemProxyDconf, SetAndRemoveReachTheDesktop) {
    ASSERT_TRUE(gnome.set("127.0.0.1", 40000, kManual));
    EXPECT_EQ(desktopMode(), "'manual'");
    EXPECT_EQ(PrivateDconf::get(std::string(kSchema) + ".socks", "port"), "40000");
    ASSERT_TRUE(gnome.remove());
    EXPECT_EQ(desktopMode(), "'none'");
}

TEST_F(SystemProxyDconf, ExitPutsBackWhatSetReplaced) {
    agent::SystemProxyFollower follower(desktops, dir.path(), sink);
    ASSERT_TRUE(follower.set("127.0.0.1", 18080, kManual));
    EXPECT_EQ(desktopMode(), "'manual'");
    EXPECT_EQ(PrivateDconf::get(std::string(kSchema) + ".http", "host"), "'127.0.0.1'");
    follower.shutdown();
    EXPECT_EQ(follower.state(), agent::SystemProxyFollower::State::Restored);
    EXPECT_EQ(desktopMode(), "'auto'");
    EXPECT_EQ(PrivateDconf::get(std::string(kSchema) + ".http", "host"), "'proxy.lan'");
    // The next start points the desktop at the agent again, the next exit puts it back.
    follower.startUp(true, 18080);
    EXPECT_EQ(desktopMode(), "'manual'");
    follower.shutdown();
    EXPECT_EQ(desktopMode(), "'auto'");
    // The user switched the proxy off meanwhile: the exit leaves that alone.
    follower.startUp(true, 18080);
    ASSERT_TRUE(PrivateDconf::set(kSchema, "mode", "none"));
    follower.shutdown();
    EXPECT_EQ(desktopMode(), "'none'");
}

TEST_F(SystemProxyDconf, AutoConfigModeReachesTheDesktopAndIsPutBack) {
    ASSERT_TRUE(PrivateDconf::set(kSchema, "autoconfig-url", "http://wpad.lan/wpad.dat"));
    agent::SystemProxyFollower follower(desktops, dir.path(), sink);
    ASSERT_TRUE(follower.set("127.0.0.1", 18080, kPac));
    EXPECT_EQ(desktopMode(), "'auto'");
    EXPECT_EQ(PrivateDconf::get(kSchema, "autoconfig-url"), "'http://127.0.0.1:18080/proxy.pac'");
    EXPECT_TRUE(gnome.pointsAt("127.0.0.1", 18080));
    follower.shutdown();
    EXPECT_EQ(desktopMode(), "'auto'");
    EXPECT_EQ(PrivateDconf::get(kSchema, "autoconfig-url"), "'http://wpad.lan/wpad.dat'");
    EXPECT_FALSE(gnome.pointsAt("127.0.0.1", 18080));

    // The next start on another port points the URL there.
    follower.startUp(true, 18081);
    EXPECT_EQ(PrivateDconf::get(kSchema, "autoconfig-url"), "'http://127.0.0.1:18081/proxy.pac'");
    // A manual SET over it: the exit still puts back the user's mode, URL and proxy.
    ASSERT_TRUE(follower.set("127.0.0.1", 18081, kManual));
    EXPECT_EQ(desktopMode(), "'manual'");
    follower.shutdown();
    EXPECT_EQ(desktopMode(), "'auto'");
    EXPECT_EQ(PrivateDconf::get(kSchema, "autoconfig-url"), "'http://wpad.lan/wpad.dat'");
    EXPECT_EQ(PrivateDconf::get(std::string(kSchema) + ".http", "host"), "'proxy.lan'");
}

}  // namespace
