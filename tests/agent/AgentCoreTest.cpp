#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>

#include "support/MessageSinks.h"
#include "../e2e/E2eHarness.h"
#include "agent/AgentCore.h"
#include "agent/HeadlessNotifier.h"
#include "core/ProxyFactsStore.h"
#include "core/UiNotifier.h"
#include "engine/MainListener.h"

using namespace orq;
using namespace orq::agent;
using namespace orq::test;

namespace {

class AgentCoreTest : public testing::Test {
protected:
    AgentCoreTest() {
        // A settings.dat with a free port, so the listener never collides with anything.
        Settings s;
        s.installDir = dir.path();
        s.applyDefaults();
        s.listenPort = port;
        s.save(sink);
    }
    bool listening() {
        auto* l = core->engine().mainListener();
        return l && l->state() == kChainRunning;
    }
    void start() {
        AgentCore::installShippedFiles(dir.path(), AgentCore::shippedCountriesDir());
        core = std::make_unique<AgentCore>(dir.path(), sink, ui);
        core->startUp();
    }

    TempDir dir;
    uint16_t port = freeLoopbackPort();
    CollectingSink sink;
    HeadlessNotifier ui;
    std::unique_ptr<AgentCore> core;
};

}  // namespace

TEST_F(AgentCoreTest, StartsListeningAndSavesEveryFileAtShutdown) {
    start();
    ASSERT_TRUE(pollUntil([&] { return listening(); }));
    EXPECT_EQ(core->engine().mainListener()->port(), port);
    core->events().append(LogEvent(kEventUpdate, 1, "an update"));
    core->shutdown();
    EXPECT_FALSE(listening());
    for (const char* f : {"settings.dat", "proxies.dat", "services.dat", "logs.dat"}) {
        EXPECT_TRUE(std::filesystem::exists(dir.file(f))) << f;
    }
    EXPECT_EQ(sink.messages, "");

    // The next start finds what was saved.
    start();
    EXPECT_EQ(core->events().count(), 1u);
    EXPECT_EQ(core->settings().listenPort.load(), port);
}

TEST_F(AgentCoreTest, TurnOffAndOnAndBlockAllRequests) {
    start();
    ASSERT_TRUE(pollUntil([&] { return listening(); }));
    core->toggleOnOff();
    EXPECT_EQ(core->settings().agentOn.load(), 0);
    ASSERT_TRUE(pollUntil([&] { return !listening(); }));
    core->toggleOnOff();
    EXPECT_EQ(core->settings().agentOn.load(), 1);
    ASSERT_TRUE(pollUntil([&] { return listening(); }));

    // A worker asks to block all requests: the agent turns OFF and stops listening.
    ui.post(ui::BlockAllRequests{});
    ui.post(ui::InUseMarksChanged{});  // a repaint: nothing to do without a window
    const auto messages = ui.take();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(core->handle(messages[0]));
    EXPECT_EQ(core->settings().agentOn.load(), 0);
    EXPECT_TRUE(pollUntil([&] { return !listening(); }));
    core->shutdown();

    // OFF survives the restart: nothing listens. The server thread handles its messages in
    // order: once it has taken a port change posted after the start-up, a START posted by the
    // start-up would have been handled too.
    start();
    EXPECT_EQ(core->settings().agentOn.load(), 0);
    const uint16_t otherPort = freeLoopbackPort();
    core->engine().changeServerPort(otherPort);
    ASSERT_TRUE(pollUntil([&] { return core->engine().mainListener()->port() == otherPort; }));
    EXPECT_FALSE(listening());
}

// Each data file is written a little while after it changes, long before exit: a kill loses
// seconds of work. Files that did not change are not written.
// What the checks found of a proxy is kept by its address: it survives a restart and a new
// import of the same address, and goes with the proxy. With nothing measured no file is made.
TEST_F(AgentCoreTest, FactsFollowTheAddressAndGoWithTheProxy) {
    start();
    core->shutdown();
    EXPECT_FALSE(std::filesystem::exists(dir.file(ProxyFactsStore::kFileName)));

    start();
    Proxy p;
    p.host = "10.1.2.3";
    p.port = 8000;
    const int32_t first = core->proxies().addNew(p)->id;
    p.host = "10.1.2.4";
    core->proxies().addNew(p);
    for (const char* key : {"10.1.2.3:8000", "10.1.2.4:8000"})
        core->facts().update(key, [](ProxyFacts& f) { f.add({1, true, 5, 0}); });
    core->shutdown();

    start();
    ASSERT_TRUE(core->facts().facts("10.1.2.3:8000").has_value());
    // Deleted and imported again under a new id: the history is the address's.
    core->proxies().deleteEntry(core->proxies().findById(first));
    p.host = "10.1.2.3";
    core->proxies().addNew(p);
    EXPECT_EQ(core->facts().facts("10.1.2.3:8000")->history.size(), 1u);
    // Deleted for good: gone with the next save.
    core->proxies().deleteEntry(core->proxies().at(0));
    core->shutdown();
    start();
    EXPECT_FALSE(core->facts().facts("10.1.2.4:8000").has_value());
    EXPECT_TRUE(core->facts().facts("10.1.2.3:8000").has_value());
}

TEST_F(AgentCoreTest, ChangedFilesAreSavedSoonAfterTheChange) {
    start();
    const auto settingsBefore = readFile(dir.file("settings.dat"));
    int64_t now = 1'000'000;  // milliseconds of the steady clock, as the 1-second timer sees
    EXPECT_EQ(core->saveChangedFiles(now), 0u);
    EXPECT_FALSE(std::filesystem::exists(dir.file("proxies.dat")));

    Proxy p;
    p.host = "10.1.2.3";
    p.port = 8000;
    core->proxies().addNew(p);
    core->events().append(LogEvent(kEventUpdate, 1, "found 1 proxy"));
    // Nothing at once (a burst is written once), both within seconds.
    EXPECT_EQ(core->saveChangedFiles(now += 1000), 0u);
    size_t written = 0;
    for (int second = 2; second <= 10 && written < 2; ++second)
        written += core->saveChangedFiles(now += 1000);
    EXPECT_EQ(written, 2u);  // proxies.dat and logs.dat
    EXPECT_FALSE(std::filesystem::exists(dir.file("services.dat")));
    EXPECT_EQ(readFile(dir.file("settings.dat")), settingsBefore);

    // What is on disk now is what a start after a kill finds.
    ProxyStore proxies(dir.path(), sink);
    ASSERT_TRUE(proxies.load());
    ASSERT_EQ(proxies.count(), 1u);
    EXPECT_EQ(proxies.at(0)->host, "10.1.2.3");
    Settings settings;
    settings.installDir = dir.path();
    EventLogStore events(settings);
    ASSERT_TRUE(events.load(sink));
    EXPECT_EQ(events.count(), 1u);

    // A field edited in place (a check result) and a setting applied on a page count too.
    core->proxies().at(0)->state = kProxyGood;
    core->settings().chainTimeout = 33;
    for (int i = 0; i < 10; ++i) core->saveChangedFiles(now += 1000);
    ASSERT_TRUE(proxies.load());
    EXPECT_EQ(proxies.at(proxies.count() - 1)->state.load(), kProxyGood);
    ASSERT_TRUE(settings.load(sink));
    EXPECT_EQ(settings.chainTimeout.load(), 33u);
    EXPECT_EQ(core->saveChangedFiles(now += 60000), 0u);
    EXPECT_EQ(sink.messages, "");
}

// A run that changes nothing leaves settings.dat byte for byte as it was (the proxy finder
// sources included), but private to the user.
TEST_F(AgentCoreTest, ARunThatChangesNothingLeavesTheSettingsAlone) {
    // Two sources whose lists differ in length, as another program version may leave them.
    Settings s;
    s.installDir = dir.path();
    ASSERT_TRUE(s.load(sink));
    s.sourceUrls = "http://a.test/;http://b.test/;";
    s.sourceUseFlags = "0";
    s.sourceDefaultPorts = "8080;";
    ASSERT_TRUE(s.save(sink));
    ::chmod(dir.file("settings.dat").c_str(), 0644);
    const std::string before = readFile(dir.file("settings.dat"));
    start();
    ASSERT_EQ(core->finder()->sources().size(), 2u);
    EXPECT_EQ(core->finder()->sources().sources()[1].use, "0");  // padded in memory only
    for (int64_t now = 0; now < 30000; now += 1000) core->saveChangedFiles(now);
    core->finder()->update();  // an update saves the sources only when they changed
    ASSERT_TRUE(core->shutdown());
    EXPECT_EQ(readFile(dir.file("settings.dat")), before);
    struct stat st {};
    ::stat(dir.file("settings.dat").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A change of the list writes every text again, rebuilt from the list.
    start();
    core->finder()->sources().setInUse(1, true);
    core->finder()->saveSources();
    EXPECT_EQ(core->settings().sourceUseFlags.get(), "0;1;");
    EXPECT_EQ(core->settings().sourceDefaultPorts.get(), "8080;80;");
}

TEST_F(AgentCoreTest, LeftoversOfAKilledSaveAreRemovedAtStart) {
    std::ofstream(dir.file("proxies.dat.tmp-Ab12Cd")) << "half a file";
    std::ofstream(dir.file("logs.dat.tmp-Ab12Cd")) << "half a file";
    start();
    EXPECT_FALSE(std::filesystem::exists(dir.file("proxies.dat.tmp-Ab12Cd")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("logs.dat.tmp-Ab12Cd")));
}

// A final save that fails is reported, with the file's path, and the shutdown says so.
TEST_F(AgentCoreTest, AFailedSaveAtExitIsReported) {
    start();
    core->events().append(LogEvent(kEventUpdate, 1, "an update"));
    // A folder where logs.dat belongs cannot be replaced by the new file.
    std::filesystem::create_directories(dir.file("logs.dat") + "/in-the-way");
    EXPECT_FALSE(core->shutdown());
    EXPECT_NE(sink.messages.find("FILE OPEN ERROR " + std::to_string(EISDIR) + "\n" +
                                 dir.file("logs.dat")),
              std::string::npos)
        << sink.messages;
    EXPECT_TRUE(std::filesystem::exists(dir.file("settings.dat")));
}

TEST_F(AgentCoreTest, PortTakenIsReportedAndApplyingAnotherPortRecovers) {
    // Another program listens on the port of the settings.
    const int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(port);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    start();
    const std::string reason = "PORT " + std::to_string(port) + " IS IN USE";
    TrayStatus status;
    ASSERT_TRUE(pollUntil([&] { return (status = core->refreshStatus()).notListening == reason; }))
        << status.notListening;
    EXPECT_EQ(status.icon, TrayIcon::Off);
    EXPECT_EQ(status.tooltip.substr(0, 17 + 15 + reason.size() + 1),
              "ORVANDELQUISTRAM\nNOT LISTENING: " + reason + "\n");
    EXPECT_FALSE(listening());
    EXPECT_EQ(core->settings().agentOn.load(), 1);
    // The error event of the failed start is kept.
    const auto events = core->events().snapshot();
    EXPECT_TRUE(std::any_of(events.begin(), events.end(), [&](const LogEvent& e) {
        return e.type == kEventError &&
               e.description.find("CAN'T START ON " + std::to_string(port) + " PORT.") !=
                   std::string::npos;
    }));

    // Applying another port starts the listener there at once.
    const uint16_t next = freeLoopbackPort();
    core->engine().changeServerPort(next);
    ASSERT_TRUE(pollUntil([&] { return listening(); }));
    EXPECT_EQ(core->engine().mainListener()->port(), next);
    EXPECT_EQ(core->refreshStatus().notListening, "");

    // While the agent is OFF a stopped listener is no fault, and a new port waits for ON.
    core->turnOff();
    ASSERT_TRUE(pollUntil([&] { return !listening(); }));
    core->engine().changeServerPort(port);
    EXPECT_EQ(core->refreshStatus().notListening, "");
    ::close(holder);
}

TEST(AgentCoreStatic, NotListeningReasons) {
    EXPECT_EQ(notListeningReason(8080, EADDRINUSE), "PORT 8080 IS IN USE");
    EXPECT_EQ(notListeningReason(80, EACCES), "PORT 80 NEEDS PRIVILEGES");
    EXPECT_EQ(notListeningReason(70000, EINVAL), "CAN'T START ON PORT 70000: INVALID ARGUMENT");
}

TEST_F(AgentCoreTest, DeletesUnusedBadProxiesOnCommand) {
    start();
    Proxy bad;
    bad.host = "10.0.0.1";
    bad.port = 3128;
    bad.state = kProxyBad;
    Proxy good;
    good.host = "10.0.0.2";
    good.port = 3128;
    good.state = kProxyGood;
    core->proxies().addNew(bad);
    core->proxies().addNew(good);
    EXPECT_TRUE(core->handle(ui::DeleteUnusedBadProxies{}));
    ASSERT_EQ(core->proxies().count(), 1u);
    EXPECT_EQ(core->proxies().at(0)->host, "10.0.0.2");
}

TEST(AgentCoreStatic, ShippedCountryFilesAreCopiedOnlyWhenMissing) {
    TempDir shipped;
    TempDir data;
    for (const char* f : {"countries.dat", "country.dat"}) {
        std::ofstream(shipped.file(f)) << "shipped " << f;
    }
    std::ofstream(data.file("country.dat")) << "edited by the user";
    AgentCore::installShippedFiles(data.path(), shipped.path());
    EXPECT_EQ(readFile(data.file("countries.dat")), "shipped countries.dat");
    EXPECT_EQ(readFile(data.file("country.dat")), "edited by the user");
    EXPECT_TRUE(std::filesystem::exists(AgentCore::shippedCountriesDir() + "/countries.dat"));
}

TEST(AgentCoreStatic, TooltipShowsTheAddressAndGroupedTotals) {
    Settings s;
    s.traffic[kTrafficTotal].sent = 1234567;
    s.traffic[kTrafficTotal].received = 12;
    s.allLocalAddresses.set({});
    EXPECT_EQ(AgentCore::tooltipText(s),
              "ORVANDELQUISTRAM\nSENT: 1 234 567 bytes\nRECEIVED: 12 bytes");
    s.allLocalAddresses.set({"127.0.0.1"});
    EXPECT_EQ(AgentCore::tooltipText(s).substr(17, 22), "LOCAL IP: 127.0.0.1\n\nS");
    s.allLocalAddresses.set({"127.0.0.1", "192.168.1.4"});
    EXPECT_NE(AgentCore::tooltipText(s).find("LOCAL IP: 192.168.1.4\n\n"), std::string::npos);
    s.publicLocalAddresses.set({"8.8.4.4"});
    EXPECT_NE(AgentCore::tooltipText(s).find("YOUR PUBLIC IP: 8.8.4.4\n\n"), std::string::npos);
    s.publicLocalAddresses.set({std::string(200, '9')});
    EXPECT_EQ(AgentCore::tooltipText(s).size(), 127u);

    // Past 4 GiB, and a block said after the title.
    s.publicLocalAddresses.set({});
    s.allLocalAddresses.set({});
    s.traffic[kTrafficTotal].received = 5ull << 30;
    EXPECT_EQ(AgentCore::tooltipText(s, "", "PROXY CHAIN X FAILED"),
              "ORVANDELQUISTRAM\nBLOCKED: PROXY CHAIN X FAILED\nSENT: 1 234 567 bytes\n"
              "RECEIVED: 5 368 709 120 bytes");
}

// A chain whose failure blocks all requests turns the agent OFF and says why, once, in the
// status and the tooltip, until TURN ON.
TEST_F(AgentCoreTest, ChainFailureThatBlocksAllRequestsIsSaidUntilTurnOn) {
    start();
    ASSERT_TRUE(pollUntil([&] { return listening(); }));
    Settings& s = core->settings();
    s.blockRequestsIfChainFailed = 1;
    s.oneBadProxyFailsChain = 1;
    s.selectAnotherChainIfFailed = 0;
    s.chainTimeout = 5;
    const DeadPort dead;
    Proxy p;
    p.host = "127.0.0.1";
    p.port = dead.port();
    p.types = kTypeSocks5;
    p.state = kProxyGood;
    const int32_t id = core->proxies().addNew(p)->id;
    auto chain = core->chains().addNewChain("DEAD END", freeLoopbackPort(), kChainStopped,
                                            kTypeSocks5, 0, 0, 1, 1, 1, {id});
    core->engine().startChain(*chain);
    ASSERT_TRUE(pollUntil([&] { return chain->state.load() == kChainRunning; }));
    EXPECT_EQ(core->refreshStatus().blocked, "");

    for (int i = 0; i < 2; ++i) {  // the second finds the agent OFF already, or fails the same
        std::string out;
        runCommand({"curl", "-s", "-m", "10", "--socks5", "127.0.0.1:" + std::to_string(port),
                    "http://127.0.0.1:1/"},
                   out);
    }
    bool blockAsked = false;
    ASSERT_TRUE(pollUntil([&] {
        for (const auto& m : ui.take()) {
            if (std::holds_alternative<ui::BlockAllRequests>(m)) {
                blockAsked = true;
                core->handle(m);
            }
        }
        return blockAsked;
    }));
    const TrayStatus status = core->refreshStatus();
    EXPECT_EQ(status.icon, TrayIcon::Off);
    EXPECT_EQ(status.blocked, "PROXY CHAIN DEAD END FAILED");
    EXPECT_EQ(status.blockedText(),
              "ALL REQUESTS ARE BLOCKED: PROXY CHAIN DEAD END FAILED (BLOCK ALL REQUESTS IF "
              "PROXY CHAIN FAILED). TURN ON TO SERVE REQUESTS AGAIN.");
    EXPECT_EQ(status.tooltip.rfind("ORVANDELQUISTRAM\nBLOCKED: PROXY CHAIN DEAD END FAILED\n", 0),
              0u)
        << status.tooltip;

    core->turnOn();
    ASSERT_TRUE(pollUntil([&] { return listening(); }));
    EXPECT_EQ(core->refreshStatus().blocked, "");
    EXPECT_EQ(core->refreshStatus().tooltip.find("BLOCKED"), std::string::npos);
}
