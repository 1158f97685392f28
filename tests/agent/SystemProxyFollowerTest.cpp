// The system proxy that follows the program: what SET replaced is put back at exit and set
// again at the next start; a crash is mended at the next start when the agent is off; the
// option lives in options.ini beside the user's other lines.

#include <gtest/gtest.h>

#include <filesystem>

#include "support/MessageSinks.h"
#include "../e2e/E2eHarness.h"
#include "agent/AgentCore.h"
#include "agent/HeadlessNotifier.h"
#include "agent/SystemProxyFollower.h"
#include "core/Options.h"

using namespace orq;
using namespace orq::agent;
using namespace orq::test;
using browser::ProxySnapshot;

namespace {

constexpr auto kManual = browser::ProxyMode::Manual;
constexpr auto kPac = browser::ProxyMode::Automatic;

// A desktop proxy setting kept in memory: a manual proxy, an auto-config URL and the mode
// ("manual", "pac" or "none") that picks one of them.
struct FakeDesktop : browser::SystemProxy {
    std::string host = "10.0.0.1";
    uint32_t port = 3128;
    std::string url = "http://wpad.lan/wpad.dat";
    std::string mode = "manual";
    int sets = 0;
    bool restoreFails = false;

    bool set(std::string_view h, uint32_t p, browser::ProxyMode m) override {
        if (m == kPac) {
            url = browser::pacFileUrl(h, p);
            mode = "pac";
        } else {
            host = h;
            port = p;
            mode = "manual";
        }
        ++sets;
        return true;
    }
    bool remove() override {
        mode = "none";
        return true;
    }
    ProxySnapshot capture() const override {
        return {{"fake.host", host},
                {"fake.port", std::to_string(port)},
                {"fake.url", url},
                {"fake.mode", mode}};
    }
    bool pointsAt(std::string_view h, uint32_t p) const override {
        return (mode == "manual" && host == h && port == p) ||
               (mode == "pac" && url == browser::pacFileUrl(h, p));
    }
    bool restore(const ProxySnapshot& saved, std::string_view h, uint32_t p) override {
        if (!pointsAt(h, p)) return true;
        if (restoreFails) return false;
        host = saved.at("fake.host");
        port = static_cast<uint32_t>(std::stoul(saved.at("fake.port")));
        if (saved.contains("fake.url")) url = saved.at("fake.url");
        mode = saved.at("fake.mode");
        return true;
    }
    bool isUsers() const {
        return mode == "manual" && host == "10.0.0.1" && port == 3128 &&
               url == "http://wpad.lan/wpad.dat";
    }
};

class Follower : public testing::Test {
protected:
    TempDir dir;
    FakeDesktop desktop;
    CollectingSink sink;
    SystemProxyFollower follower{desktop, dir.path(), sink};
};

}  // namespace

TEST_F(Follower, ExitPutsBackWhatSetReplacedAndTheNextStartSetsItAgain) {
    EXPECT_TRUE(follower.restoreOnExit());  // on by default
    ASSERT_TRUE(follower.set("127.0.0.1", 8080, kManual));
    EXPECT_TRUE(desktop.pointsAt("127.0.0.1", 8080));
    EXPECT_EQ(follower.state(), SystemProxyFollower::State::Set);

    follower.shutdown();
    EXPECT_TRUE(desktop.isUsers());
    EXPECT_EQ(follower.state(), SystemProxyFollower::State::Restored);

    // The next start with the agent OFF leaves the desktop alone; ON sets it again, on the
    // port the agent listens on now.
    follower.startUp(false, 8080);
    EXPECT_TRUE(desktop.isUsers());
    follower.startUp(true, 9090);
    EXPECT_TRUE(desktop.pointsAt("127.0.0.1", 9090));
    follower.shutdown();
    EXPECT_TRUE(desktop.isUsers());
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(Follower, SettingAgainKeepsTheUsersOwnSettings) {
    ASSERT_TRUE(follower.set("127.0.0.1", 8080, kManual));
    ASSERT_TRUE(follower.set("127.0.0.1", 8081, kManual));  // SET pressed again after a port change
    follower.shutdown();
    EXPECT_TRUE(desktop.isUsers());
}

TEST_F(Follower, WithTheOptionOffExitLeavesTheDesktopAsItIs) {
    ASSERT_TRUE(follower.setRestoreOnExit(false));
    EXPECT_FALSE(follower.restoreOnExit());
    ASSERT_TRUE(follower.set("127.0.0.1", 8080, kManual));
    follower.shutdown();
    EXPECT_TRUE(desktop.pointsAt("127.0.0.1", 8080));
    follower.startUp(false, 8080);  // not a crash: the user chose it
    EXPECT_TRUE(desktop.pointsAt("127.0.0.1", 8080));
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(Follower, RemoveAndTheUsersOwnChangesAreNeverUndone) {
    ASSERT_TRUE(follower.set("127.0.0.1", 8080, kManual));
    ASSERT_TRUE(follower.remove());
    EXPECT_EQ(follower.state(), SystemProxyFollower::State::None);
    follower.shutdown();
    EXPECT_EQ(desktop.mode, "none");

    ASSERT_TRUE(follower.set("127.0.0.1", 8080, kManual));
    desktop.set("10.7.7.7", 80, kManual);  // the user picked another proxy meanwhile
    follower.shutdown();
    EXPECT_TRUE(desktop.pointsAt("10.7.7.7", 80));
}

TEST_F(Follower, AfterACrashTheNextStartRestoresOnlyWhenTheAgentIsOff) {
    struct Case {
        bool agentOn;
        bool restored;
    };
    for (const Case c : {Case{false, true}, Case{true, false}}) {
        SCOPED_TRACE(c.agentOn);
        TempDir data;
        FakeDesktop d;
        CollectingSink messages;
        {
            SystemProxyFollower crashed(d, data.path(), messages);
            ASSERT_TRUE(crashed.set("127.0.0.1", 8080, kManual));
            // ... and the program ends without its exit.
        }
        SystemProxyFollower next(d, data.path(), messages);
        next.startUp(c.agentOn, 8080);
        EXPECT_EQ(d.isUsers(), c.restored);
        if (c.restored) {
            EXPECT_EQ(messages.messages,
                      std::string("ORVANDELQUISTRAM: ") + kSystemProxyRestoredAfterCrash + "\n");
        } else {
            EXPECT_TRUE(messages.messages.empty());
        }
    }
}

TEST_F(Follower, AnExitThatCouldNotPutBackIsNotRecordedAsRestored) {
    ASSERT_TRUE(follower.set("127.0.0.1", 8080, kManual));
    desktop.restoreFails = true;
    follower.shutdown();
    EXPECT_EQ(follower.state(), SystemProxyFollower::State::Set);
    // The next start with the agent OFF puts it back, as after a crash.
    desktop.restoreFails = false;
    follower.startUp(false, 8080);
    EXPECT_TRUE(desktop.isUsers());
    EXPECT_EQ(follower.state(), SystemProxyFollower::State::Restored);
    EXPECT_EQ(sink.messages,
              std::string("ORVANDELQUISTRAM: ") + kSystemProxyRestoredAfterCrash + "\n");
}

TEST_F(Follower, ADamagedStateFileChangesNothing) {
    std::ofstream(follower.statePath()) << std::string("state=set\nport=\x01\x02\n\0garbage", 26);
    follower.startUp(false, 8080);
    follower.shutdown();
    EXPECT_TRUE(desktop.isUsers());
    EXPECT_EQ(desktop.sets, 0);
}

TEST_F(Follower, OptionsKeepTheLinesThisProgramDoesNotKnow) {
    const std::string path = optionsPath(dir.path());
    std::ofstream(path)
        << "# the user's note\nsource_health=1\r\nrestore_system_proxy_on_exit = 1\n"
           "odd line\n";
    ASSERT_TRUE(follower.setRestoreOnExit(false));
    EXPECT_EQ(readFile(path),
              "# the user's note\nsource_health=1\nrestore_system_proxy_on_exit=0\nodd line\n");
    EXPECT_FALSE(follower.restoreOnExit());

    // A damaged value means the default.
    std::ofstream(path) << "restore_system_proxy_on_exit=maybe\n";
    EXPECT_TRUE(follower.restoreOnExit());
}

TEST_F(Follower, TheAutoConfigModeIsKeptAndFollowsThePort) {
    EXPECT_EQ(follower.proxyMode(), kManual);  // by default, as before
    ASSERT_TRUE(follower.setProxyMode(kPac));
    EXPECT_EQ(follower.proxyMode(), kPac);
    EXPECT_EQ(readFile(optionsPath(dir.path())), "system_proxy_mode=pac\n");

    ASSERT_TRUE(follower.set("127.0.0.1", 8080, kPac));
    EXPECT_EQ(desktop.url, "http://127.0.0.1:8080/proxy.pac");
    EXPECT_TRUE(follower.pointsAt("127.0.0.1", 8080));
    follower.shutdown();
    EXPECT_TRUE(desktop.isUsers());

    // The next start points the desktop at the agent again the way it was SET, on the new port.
    follower.startUp(true, 9090);
    EXPECT_EQ(desktop.mode, "pac");
    EXPECT_EQ(desktop.url, "http://127.0.0.1:9090/proxy.pac");
    // The program ends without its exit; a start on another port re-points the URL.
    SystemProxyFollower next(desktop, dir.path(), sink);
    next.startUp(true, 9191);
    EXPECT_EQ(desktop.url, "http://127.0.0.1:9191/proxy.pac");
    EXPECT_EQ(desktop.host, "10.0.0.1");  // the manual proxy untouched
    next.shutdown();
    EXPECT_TRUE(desktop.isUsers());

    // A damaged value means manual.
    std::ofstream(optionsPath(dir.path())) << "system_proxy_mode=automatic\n";
    EXPECT_EQ(follower.proxyMode(), kManual);
}

TEST_F(Follower, SwitchingModesWhileSetKeepsTheUsersOwnSettings) {
    ASSERT_TRUE(follower.set("127.0.0.1", 8080, kManual));
    ASSERT_TRUE(follower.set("127.0.0.1", 8080, kPac));
    ASSERT_TRUE(follower.set("127.0.0.1", 8080, kManual));
    follower.shutdown();
    EXPECT_TRUE(desktop.isUsers());

    // Settings kept by an older version have no auto-config URL: the user's is still on the
    // desktop, which a manual proxy never changed, and is what the exit puts back.
    desktop.set("127.0.0.1", 8080, kManual);
    std::ofstream(follower.statePath()) << "state=set\nport=8080\nsaved.fake.host=10.0.0.1\n"
                                           "saved.fake.port=3128\nsaved.fake.mode=manual\n";
    ASSERT_TRUE(follower.set("127.0.0.1", 8080, kPac));
    follower.shutdown();
    EXPECT_TRUE(desktop.isUsers()) << desktop.url;
}

// The real agent: SET through its follower, SIGTERM's shutdown puts back, the next start sets
// again.
TEST(AgentSystemProxy, ShutdownAndStartUpFollowTheProgram) {
    TempDir dir;
    const uint16_t port = freeLoopbackPort();
    CollectingSink sink;
    {
        Settings s;
        s.installDir = dir.path();
        s.applyDefaults();
        s.listenPort = port;
        s.agentOn = 1;
        s.save(sink);
    }
    FakeDesktop desktop;
    struct Forward : browser::SystemProxy {
        FakeDesktop& d;
        explicit Forward(FakeDesktop& fake) : d(fake) {}
        bool set(std::string_view h, uint32_t p, browser::ProxyMode m) override {
            return d.set(h, p, m);
        }
        bool remove() override { return d.remove(); }
        ProxySnapshot capture() const override { return d.capture(); }
        bool pointsAt(std::string_view h, uint32_t p) const override { return d.pointsAt(h, p); }
        bool restore(const ProxySnapshot& s, std::string_view h, uint32_t p) override {
            return d.restore(s, h, p);
        }
    };
    HeadlessNotifier ui;
    {
        AgentCore core(dir.path(), sink, ui);
        core.setDesktopProxy(std::make_unique<Forward>(desktop));
        core.startUp();
        ASSERT_TRUE(core.systemProxy().set("127.0.0.1", port, kManual));
        core.shutdown();
        EXPECT_TRUE(desktop.isUsers());
    }
    {
        AgentCore core(dir.path(), sink, ui);
        core.setDesktopProxy(std::make_unique<Forward>(desktop));
        core.startUp();
        EXPECT_TRUE(desktop.pointsAt("127.0.0.1", port));
    }  // the destructor's shutdown puts it back again
    EXPECT_TRUE(desktop.isUsers());
}
