// The agent's own background work: the scheduled web update and the proxy check run, driven
// the way the headless main loop drives them, and the shutdown that stops them.

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>

#include "../e2e/E2eHarness.h"
#include "../proxylist/LoopbackHttpServer.h"
#include "agent/AgentCore.h"
#include "agent/HeadlessNotifier.h"
#include "core/UiNotifier.h"
#include "proxylist/FinderSettings.h"
#include "support/MessageSinks.h"
#include "support/SilentPeers.h"

using namespace orq;
using namespace orq::agent;
using namespace orq::test;

namespace {

constexpr int64_t kBase = 1'800'000'000;

class AgentWorkTest : public testing::Test {
protected:
    AgentWorkTest() { checkerScript.page("/check", "ORQCHECKSCRIPT!\n"); }
    LoopbackHttpServer checkerScript;

    // Saves the settings the agent starts from; `edit` changes the defaults first.
    void writeSettings(const std::function<void(Settings&)>& edit) {
        Settings s;
        s.installDir = dir.path();
        s.applyDefaults();
        s.listenPort = freeLoopbackPort();
        s.chainTimeout = 5;
        s.checkTimeout = 5;
        s.deleteBadProxiesAutomatically = 0;
        s.checkProxiesAutomatically = 0;
        // A page that answers as the checker script: checks run against it.
        s.checkerScriptUrl = checkerScript.url("/check");
        edit(s);
        ASSERT_TRUE(s.save(sink));
    }
    // The finder updates every day, every 30 minutes, from the one source at url.
    static void updateEveryHalfHourFrom(Settings& s, const std::string& url) {
        s.autoUpdate = 1;
        s.useWebUpdate = 1;
        s.updateMode = 1;     // EVERY
        s.updateTime = 30;    // 0 h 30 min
        s.updateDays = 0x7F;  // every day
        FinderSources sources;
        sources.load(sourceTextsFrom(s));
        FinderSource u = sources.addProposal();
        u.url = url;
        u.use = "1";
        sources.add(u);
        storeSourceTexts(s, sources.save());
    }
    void start() {
        AgentCore::installShippedFiles(dir.path(), AgentCore::shippedCountriesDir());
        core = std::make_unique<AgentCore>(dir.path(), sink, ui);
        core->setClock([] { return kBase; });
        core->startUp();
    }
    ProxyPtr addProxy(const std::string& host, uint32_t port, uint8_t state) {
        Proxy p;
        p.host = host;
        p.port = port;
        p.state = state;
        return core->proxies().addNew(p);
    }
    static size_t countOf(const std::deque<ui::Message>& messages, const ui::Message& message) {
        size_t n = 0;
        for (const auto& m : messages) n += m == message;
        return n;
    }

    TempDir dir;
    CollectingSink sink;
    HeadlessNotifier ui;
    std::unique_ptr<AgentCore> core;
};

TEST_F(AgentWorkTest, ScheduledUpdateFillsTheProxyListOnceItIsDue) {
    LoopbackHttpServer server;
    // Proxies on loopback where nothing listens: their check ends at once.
    const std::string dead = std::to_string(freeLoopbackPort());
    server.page("/list.txt", "127.0.0.1:" + dead + "\n127.0.0.2:" + dead + "\n");
    writeSettings([&](Settings& s) {
        updateEveryHalfHourFrom(s, server.url("/list.txt"));
        s.checkProxiesAutomatically = 1;
    });
    start();
    ASSERT_NE(core->finder(), nullptr);

    // Not due yet: the interval counts from the start.
    core->schedulerTick(kBase + kSchedulerTickSeconds);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(core->proxies().count(), 0u);

    core->schedulerTick(kBase + 30 * 60);
    ASSERT_TRUE(pollUntil([&] { return core->proxies().count() == 2u; }));
    EXPECT_EQ(server.requests().size(), 1u);
    // The finished update asks for a check of the new proxies.
    std::deque<ui::Message> commands;
    ASSERT_TRUE(pollUntil([&] {
        for (const auto& c : ui.take()) commands.push_back(c);
        return countOf(commands, ui::CheckProxies{true}) > 0;
    }));
    // The headless loop hands it back to the agent, which checks the new proxies.
    for (const auto& message : commands) core->handle(message);
    ASSERT_TRUE(pollUntil([&] { return !core->checkRun().running(); }));
    for (size_t i = 0; i < core->proxies().count(); ++i)
        EXPECT_NE(core->proxies().at(i)->state.load(), kProxyUnknown);

    // Applied scheduler settings restart the interval: the next tick right after does nothing.
    EXPECT_TRUE(core->handle(ui::RestartScheduleInterval{false}));
    EXPECT_TRUE(core->handle(ui::RestartScheduleInterval{true}));
    core->schedulerTick(kBase + kSchedulerTickSeconds);
    EXPECT_EQ(server.requests().size(), 1u);

    core->shutdown();
    EXPECT_EQ(sink.messages, "");
    // The next start finds the proxies saved.
    start();
    EXPECT_EQ(core->proxies().count(), 2u);
}

// Both programs' 1-second timer: the scheduler runs on every tenth tick, at the agent's clock.
TEST_F(AgentWorkTest, TheTimerRunsTheSchedulerOnEveryTenthTick) {
    LoopbackHttpServer server;
    server.page("/list.txt", "");
    writeSettings([&](Settings& s) { updateEveryHalfHourFrom(s, server.url("/list.txt")); });
    start();
    core->setClock([] { return kBase + 30 * 60; });
    for (int i = 1; i < kSchedulerTickSeconds; ++i) core->tick();
    EXPECT_TRUE(server.requests().empty());
    core->tick();
    EXPECT_TRUE(pollUntil([&] { return server.requests().size() == 1u; }));
    core->shutdown();
}

TEST_F(AgentWorkTest, CheckRelaysCheckTheRightProxies) {
    writeSettings([](Settings&) {});
    start();
    const DeadPort refusing;
    const uint16_t deadPort = refusing.port();
    ProxyPtr unknown = addProxy("127.0.0.1", deadPort, kProxyUnknown);
    ProxyPtr good = addProxy("127.0.0.2", deadPort, kProxyGood);

    // Only the UNKNOWN proxy is checked: nothing listens there, so it turns BAD.
    EXPECT_TRUE(core->handle(ui::CheckProxies{true}));
    ASSERT_TRUE(pollUntil([&] { return !core->checkRun().running(); }));
    EXPECT_EQ(unknown->state.load(), kProxyBad);
    EXPECT_EQ(good->state.load(), kProxyGood);

    // Nothing UNKNOWN is left: no run starts.
    EXPECT_FALSE(core->checkProxies(true));

    // The check of all proxies takes the GOOD one too.
    EXPECT_TRUE(core->handle(ui::CheckProxies{false}));
    ASSERT_TRUE(pollUntil([&] { return !core->checkRun().running(); }));
    EXPECT_EQ(good->state.load(), kProxyBad);
    EXPECT_EQ(core->proxies().count(), 2u);  // automatic deletion is off
    core->shutdown();
}

TEST_F(AgentWorkTest, ShutdownDuringACheckAbortsItAndSavesEverything) {
    // A proxy whose connection is queued but never read keeps its check waiting.
    SilentListener silent;
    writeSettings([&](Settings& s) {
        s.checkTimeout = 120;
        // A script URL the check can use, so the check really waits on the silent proxy.
        s.useCheckerScript = 1;
        s.checkerScriptUrl = "http://127.0.0.1:" + std::to_string(silent.port()) + "/check";
    });
    start();
    ProxyPtr waiting = addProxy("127.0.0.1", silent.port(), kProxyUnknown);

    ASSERT_TRUE(core->checkProxies(false));
    ASSERT_TRUE(core->checkRun().running());
    // A second relay while the check runs starts nothing.
    EXPECT_FALSE(core->checkProxies(false));

    core->shutdown();
    EXPECT_FALSE(core->checkRun().running());
    // Aborted, not waited out: a check that ran to its time-out would have found the silent
    // proxy BAD. (bench/check_many measures how long an abort takes.)
    EXPECT_EQ(waiting->state.load(), kProxyUnknown);
    for (const char* f : {"settings.dat", "proxies.dat", "services.dat", "logs.dat"}) {
        EXPECT_TRUE(std::filesystem::exists(dir.file(f))) << f;
    }
    start();
    EXPECT_EQ(core->proxies().count(), 1u);
}

}  // namespace
