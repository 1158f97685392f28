// The desktop's proxy under GNOME's own settings store (dconf-service on a private session
// bus): the agent points the desktop at itself while it runs and puts back the user's setting
// when SIGTERM ends it, as other programs of the desktop read it.

#include <gtest/gtest.h>

#include <fstream>

#include "AgentProcess.h"
#include "PrivateDconf.h"

namespace orq::test {
namespace {

constexpr char kSchema[] = "org.gnome.system.proxy";
constexpr char kStateFile[] = "system-proxy.state";

class SystemProxyDconfE2e : public testing::TestWithParam<bool> {};

// The agent started in the session, and started outside it (another runtime folder, where it
// never sees dconf-service's change flags).
TEST_P(SystemProxyDconfE2e, SigtermPutsBackTheUsersProxyForTheWholeDesktop) {
    PrivateDconf dconf;
    ASSERT_TRUE(dconf.running()) << "dbus-daemon and dconf-service must be installed";
    // The user's own setting, written as GNOME's settings panel would.
    ASSERT_TRUE(PrivateDconf::set(kSchema, "mode", "auto"));
    ASSERT_EQ(PrivateDconf::get(kSchema, "mode"), "'auto'");

    AgentProcess agent;
    if (GetParam()) agent.env["XDG_RUNTIME_DIR"] = dconf.otherRuntimeDir();
    // Put back at the last exit: the start points the desktop at the agent again.
    std::ofstream(agent.home.file(kStateFile)) << "state=restored\nport=" << agent.port << "\n";
    ASSERT_TRUE(agent.start()) << agent.output();
    ASSERT_TRUE(pollUntil([] { return PrivateDconf::get(kSchema, "mode") == "'manual'"; }, 20s))
        << agent.output();
    EXPECT_EQ(PrivateDconf::get(std::string(kSchema) + ".http", "port"),
              std::to_string(agent.port));

    EXPECT_EQ(agent.stop(SIGTERM), 0) << agent.output();
    EXPECT_EQ(PrivateDconf::get(kSchema, "mode"), "'auto'");
    EXPECT_NE(readFile(agent.home.file(kStateFile)).find("state=restored"), std::string::npos);
}

// Set in the auto-config mode: the start points the desktop's URL at the agent's PAC file on
// the port it listens on now, SIGTERM puts back the user's URL.
TEST(SystemProxyDconfAutoConfigE2e, StartAndSigtermFollowTheAgentsPort) {
    PrivateDconf dconf;
    ASSERT_TRUE(dconf.running()) << "dbus-daemon and dconf-service must be installed";
    ASSERT_TRUE(PrivateDconf::set(kSchema, "mode", "none"));
    ASSERT_TRUE(PrivateDconf::set(kSchema, "autoconfig-url", "http://wpad.lan/wpad.dat"));

    AgentProcess agent;
    std::ofstream(agent.home.file(kStateFile))
        << "state=restored\nport=" << agent.port + 1 << "\nmode=pac\n";
    ASSERT_TRUE(agent.start()) << agent.output();
    const std::string url = "'http://127.0.0.1:" + std::to_string(agent.port) + "/proxy.pac'";
    ASSERT_TRUE(pollUntil([&] { return PrivateDconf::get(kSchema, "autoconfig-url") == url; }, 20s))
        << agent.output();
    EXPECT_EQ(PrivateDconf::get(kSchema, "mode"), "'auto'");

    EXPECT_EQ(agent.stop(SIGTERM), 0) << agent.output();
    EXPECT_EQ(PrivateDconf::get(kSchema, "mode"), "'none'");
    EXPECT_EQ(PrivateDconf::get(kSchema, "autoconfig-url"), "'http://wpad.lan/wpad.dat'");
}

INSTANTIATE_TEST_SUITE_P(RuntimeFolder, SystemProxyDconfE2e, testing::Values(false, true),
                         [](const auto& run) { return run.param ? "Other" : "Same"; });

}  // namespace
}  // namespace orq::test
