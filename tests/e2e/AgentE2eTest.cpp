// The built orvandelquistram-agent with curl as the browser and a local origin server.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "AgentProcess.h"
#include "E2eHarness.h"

using namespace orq;
using namespace orq::test;

namespace {

// A failed or timed-out transfer shows only in the returned body, empty or cut short, so callers
// compare the body.
std::string curl(const std::vector<std::string>& proxyArgs, const std::string& url) {
    std::vector<std::string> argv = {"curl", "-s", "-m", "20"};
    argv.insert(argv.end(), proxyArgs.begin(), proxyArgs.end());
    argv.push_back(url);
    std::string body;
    runCommand(argv, body);
    return body;
}

}  // namespace

// Each client in the table makes one request for the same bytes, so the saved request events must
// equal the table's size. The events are read after stop(), once the shutdown save is done.
TEST(AgentE2e, ServesEveryProtocolAndSavesEverythingOnSigterm) {
    OriginServer origin;
    AgentProcess agent;
    ASSERT_TRUE(agent.start()) << agent.output();
    // The host is a name on purpose: with --socks4 and --socks5 curl looks it up itself, while
    // --socks4a and --socks5-hostname send the name to the agent.
    const std::string url = "http://localhost:" + std::to_string(origin.port()) + "/bytes/100000";
    const std::string expected = OriginServer::patternBytes(100000);
    // -p makes curl open a CONNECT tunnel even for a plain http address, and me:pw@ makes it offer
    // a user and password in the SOCKS5 greeting.
    const std::vector<std::vector<std::string>> clients = {
        {"-x", "http://" + agent.proxy()},     {"-p", "-x", "http://" + agent.proxy()},
        {"--socks4", agent.proxy()},           {"--socks4a", agent.proxy()},
        {"--socks5", agent.proxy()},           {"--socks5-hostname", agent.proxy()},
        {"--socks5", "me:pw@" + agent.proxy()}};
    for (const auto& c : clients) {
        // The comparison sits inside EXPECT_TRUE so that a mismatch prints the client's arguments
        // and not 100000 bytes.
        EXPECT_TRUE(curl(c, url) == expected) << testing::PrintToString(c);
    }
    EXPECT_EQ(agent.stop(), 0);
    for (const char* file : {"settings.dat", "proxies.dat", "services.dat", "logs.dat",
                             "countries.dat", "country.dat"}) {
        EXPECT_TRUE(std::filesystem::exists(agent.home.file(file))) << file;
    }
    const auto events = agent.savedEvents();
    EXPECT_EQ(countEvents(events, kEventRequest,
                          "target path: =>127.0.0.1:" + std::to_string(origin.port())),
              clients.size());
    EXPECT_EQ(countEvents(events, kEventError, ""), 0u);
    for (const char* name : {"(HTTP:", "(HTTPS:", "(SOCKS4:", "(SOCKS4A:", "(SOCKS5:"}) {
        // At least one, not exactly one, because several table rows use SOCKS5.
        EXPECT_GE(countEvents(events, kEventRequest, name), 1u) << name;
    }

    // The next start keeps the saved events and adds its own after them.
    ASSERT_TRUE(agent.start()) << agent.output();
    EXPECT_TRUE(curl({"-x", "http://" + agent.proxy()}, url) == expected);
    EXPECT_EQ(agent.stop(), 0);
    // One more request was made, so exactly one event is added; a larger difference would mean
    // that loading or saving repeated old events.
    EXPECT_EQ(agent.savedEvents().size(), events.size() + 1);
}

TEST(AgentE2e, SwitchedOffServersRefuseWithTheirTexts) {
    OriginServer origin;
    AgentProcess agent([](Settings& s) {
        s.runSocks4Server = 0;
        s.runHttpsServer = 0;
    });
    ASSERT_TRUE(agent.start()) << agent.output();
    const std::string url = "http://127.0.0.1:" + std::to_string(origin.port()) + "/bytes/10";
    EXPECT_EQ(curl({"--socks4", agent.proxy()}, url), "");
    EXPECT_EQ(curl({"-p", "-x", "http://" + agent.proxy()}, url), "");
    // SOCKS4A has its own switch and must still be served while SOCKS4 is off.
    EXPECT_EQ(curl({"--socks4a", agent.proxy()}, url), OriginServer::patternBytes(10));
    EXPECT_EQ(agent.stop(), 0);
    const auto events = agent.savedEvents();
    // A refused client gets an empty body, which looks like any other failure, so the event text
    // is what proves the reason.
    EXPECT_EQ(countEvents(events, kEventError, "error: SOCKS4 PROXY SERVER IS NOT RUNNING"), 1u);
    EXPECT_EQ(countEvents(events, kEventError, "error: HTTPS PROXY SERVER IS NOT RUNNING"), 1u);
    EXPECT_EQ(countEvents(events, kEventRequest, "(SOCKS4A:"), 1u);
}

TEST(AgentE2e, AgentOffDoesNotListenAndStaysOff) {
    AgentProcess agent([](Settings& s) { s.agentOn = 0; });
    // The process is started directly because agent.start() waits for the port to listen, which
    // must not happen here. The same output file is used so that output() still works.
    agent.process.start({ORQ_AGENT_BINARY}, {{"ORVANDELQUISTRAM_HOME", agent.home.path()}},
                        agent.home.file("agent.out"));
    ASSERT_TRUE(pollUntil([&] { return agent.output().find("(OFF)") != std::string::npos; }))
        << agent.output();
    // Not listening, and still not a while later (a late START would show within it).
    EXPECT_FALSE(pollUntil([&] { return portListening(agent.port); }, 2s));
    EXPECT_EQ(agent.stop(), 0);
    // Reads settings.dat back through a fresh object: the shutdown save must keep both the off
    // state and the port the test chose.
    Settings s;
    s.installDir = agent.home.path();
    CollectingSink sink;
    ASSERT_TRUE(s.load(sink));
    EXPECT_EQ(s.agentOn.load(), 0);
    EXPECT_EQ(s.listenPort.load(), agent.port);
}

// What happened is on disk seconds later, not only at exit: a kill (or a crash, or a power
// cut) loses little. The next start clears what the killed save may have left.
TEST(AgentE2e, EventsAndSettingsAreOnDiskLongBeforeExit) {
    OriginServer origin;
    AgentProcess agent;
    ASSERT_TRUE(agent.start()) << agent.output();
    const std::string url = "http://127.0.0.1:" + std::to_string(origin.port()) + "/bytes/10";
    for (int i = 0; i < 5; ++i) EXPECT_EQ(curl({"-x", "http://" + agent.proxy()}, url).size(), 10u);
    // The agent is still running here, so all five events can only have come from a save made
    // before shutdown.
    EXPECT_TRUE(pollUntil([&] { return agent.savedEvents().size() == 5; }, 60s))
        << agent.savedEvents().size();
    // A leftover of an interrupted save is planted by hand, since the moment of the kill cannot be
    // timed to produce one.
    std::ofstream(agent.home.file("proxies.dat.tmp-k1ll3d")) << "half";
    // SIGKILL cannot be caught, so no shutdown save runs and the file stays as the earlier save
    // left it. stop() gives -1 for an end by signal.
    EXPECT_EQ(agent.stop(SIGKILL), -1);
    EXPECT_EQ(agent.savedEvents().size(), 5u);
    ASSERT_TRUE(agent.start()) << agent.output();
    // Polled, because the port may already be listening before the leftover is cleared.
    EXPECT_TRUE(pollUntil(
        [&] { return !std::filesystem::exists(agent.home.file("proxies.dat.tmp-k1ll3d")); }));
    EXPECT_EQ(agent.stop(), 0);
    // Still five after another load and save: nothing was lost or written twice.
    EXPECT_EQ(agent.savedEvents().size(), 5u);
}

// A data file that cannot be written at exit is reported with its path, and the agent ends
// with a non-zero status for whoever started it.
TEST(AgentE2e, AFailedSaveAtExitEndsWithAnError) {
    AgentProcess agent;
    ASSERT_TRUE(agent.start()) << agent.output();
    std::filesystem::create_directories(agent.home.file("proxies.dat") + "/in-the-way");
    EXPECT_EQ(agent.stop(), 1);
    // One journal line: the message's line break is a "; ".
    EXPECT_NE(agent.output().find("FILE OPEN ERROR " + std::to_string(EISDIR) + "; " +
                                  agent.home.file("proxies.dat")),
              std::string::npos)
        << agent.output();
    // The other files are still saved.
    EXPECT_TRUE(std::filesystem::exists(agent.home.file("logs.dat")));
}

TEST(AgentE2e, SilentAndMalformedClientsAreDropped) {
    // The timeout is cut to 1 so that the silent client is dropped well within the 10 seconds
    // waited for below.
    AgentProcess agent([](Settings& s) { s.chainTimeout = 1; });
    ASSERT_TRUE(agent.start()) << agent.output();
    const int silent = connectLoopback(agent.port);
    const int garbage = connectLoopback(agent.port);
    sendAll(garbage, "HELLO THERE\r\n\r\n");
    EXPECT_TRUE(closedByPeer(garbage, 10s));
    EXPECT_TRUE(closedByPeer(silent, 10s));
    ::close(silent);
    ::close(garbage);
    EXPECT_EQ(agent.stop(), 0);
    const auto events = agent.savedEvents();
    // Each client leaves its own error: the silent one never sent a request, while the other sent
    // bytes that match no protocol.
    EXPECT_EQ(countEvents(events, kEventError, "error: UNABLE TO RECEIVE REQUEST."), 1u);
    EXPECT_EQ(countEvents(events, kEventError, "error: UNABLE TO RESOLVE PROTOCOL."), 1u);
}

TEST(AgentE2e, OneAgentPerDataDirectory) {
    AgentProcess agent;
    ASSERT_TRUE(agent.start()) << agent.output();
    // The second process shares the first one's directory, and with it the same listen port.
    // Checking for "ALREADY RUNNING" tells this refusal from other failures that also exit with 1.
    ChildProcess second({ORQ_AGENT_BINARY}, {{"ORVANDELQUISTRAM_HOME", agent.home.path()}},
                        agent.home.file("second.out"));
    EXPECT_EQ(second.waitExit(20s), 1);
    EXPECT_NE(readFile(agent.home.file("second.out")).find("ALREADY RUNNING"), std::string::npos);
    // The refused start must leave the first agent serving.
    EXPECT_TRUE(portListening(agent.port));
    EXPECT_EQ(agent.stop(), 0);
}

TEST(AgentE2e, UnwritableDataDirectoryIsReported) {
    TempDir dir;
    // Directories cannot be created under /proc, not even by root, so the test does not depend on
    // who runs it. The output goes to a separate directory because the agent's own one never
    // exists.
    ChildProcess agent({ORQ_AGENT_BINARY}, {{"ORVANDELQUISTRAM_HOME", "/proc/orq-no-such-dir"}},
                       dir.file("out"));
    EXPECT_EQ(agent.waitExit(20s), 1);
    EXPECT_NE(readFile(dir.file("out")).find("ORVANDELQUISTRAM IS NOT INSTALLED."),
              std::string::npos);
}
