// The headless agent as a service: its journal lines on standard error, SIGHUP reading the
// data files again without losing what changed, a busy listen port tried again until it is
// free, and exit status 1 when the agent cannot serve at all.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "AgentProcess.h"
#include "E2eHarness.h"
#include "support/LoopbackListener.h"

using namespace orq;
using namespace orq::test;

namespace {

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string fetchThrough(uint16_t agentPort, uint16_t originPort, const std::string& path) {
    std::string body;
    runCommand({"curl", "-s", "-m", "20", "-x", "http://127.0.0.1:" + std::to_string(agentPort),
                "http://127.0.0.1:" + std::to_string(originPort) + path},
               body);
    return body;
}

// settings.dat of the data directory rewritten with another listen port.
void writeListenPort(const std::string& dir, uint16_t port) {
    Settings s;
    s.installDir = dir;
    CollectingSink sink;
    ASSERT_TRUE(s.load(sink));
    s.listenPort = port;
    ASSERT_TRUE(s.save(sink));
}

// A socket listening on the port on every address, as another program holding it would.
class PortHolder {
public:
    explicit PortHolder(uint16_t port) {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        m_held = ::bind(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 &&
                 ::listen(m_fd, 4) == 0;
    }
    ~PortHolder() { release(); }
    bool held() const { return m_held; }
    void release() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
    bool m_held = false;
};

}  // namespace

TEST(ServiceE2e, EveryLineOnStandardErrorCarriesAJournalPriorityAndNoPassword) {
    OriginServer origin;
    origin.setPage("/page", "page body");
    origin.setPage("/page?next=http://me:hunter2@example.net/", "page body");
    AgentProcess agent;
    ASSERT_TRUE(agent.start()) << agent.output();
    EXPECT_EQ(fetchThrough(agent.port, origin.port(), "/page"), "page body");
    // A password in a URL the request carries.
    EXPECT_EQ(fetchThrough(agent.port, origin.port(), "/page?next=http://me:hunter2@example.net/"),
              "page body");
    ASSERT_TRUE(pollUntil([&] { return contains(agent.output(), "//***@example.net/"); }, 30s))
        << agent.output();
    EXPECT_EQ(agent.stop(), 0);

    const std::string out = agent.output();
    std::istringstream lines(out);
    std::string line;
    size_t requests = 0;
    while (std::getline(lines, line)) {
        ASSERT_GE(line.size(), 4u) << out;
        EXPECT_TRUE(line[0] == '<' && line[1] >= '3' && line[1] <= '6' && line[2] == '>') << line;
        if (line.rfind("<6>REQUEST: from: 127.0.0.1:", 0) == 0) ++requests;
    }
    EXPECT_EQ(requests, 2u) << out;
    EXPECT_FALSE(contains(out, "hunter2")) << out;
    EXPECT_TRUE(contains(out, "<5>LISTENING ON PORT " + std::to_string(agent.port) + ".")) << out;
    EXPECT_TRUE(contains(out, "<5>ENDING: SAVING THE DATA FILES.")) << out;
}

TEST(ServiceE2e, EventLinesAreLeftOutOnRequest) {
    OriginServer origin;
    origin.setPage("/page", "page body");
    struct Case {
        std::vector<std::string> args;
        std::string options;
        bool eventLines;
    };
    const std::vector<Case> cases = {
        {{"--quiet"}, "", false},
        {{}, "agent_event_lines=0\n", false},
        {{}, "agent_event_lines=1\n", true},
        {{"--quiet"}, "agent_event_lines=1\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args) + " " + c.options);
        AgentProcess agent;
        agent.args = c.args;
        std::ofstream(agent.home.file("options.ini")) << c.options;
        ASSERT_TRUE(agent.start()) << agent.output();
        EXPECT_EQ(fetchThrough(agent.port, origin.port(), "/page"), "page body");
        EXPECT_TRUE(pollUntil([&] { return contains(agent.output(), "<5>LISTENING ON PORT "); }));
        EXPECT_EQ(agent.stop(), 0);
        // The event itself is logged either way; only its line is left out.
        EXPECT_EQ(countEvents(agent.savedEvents(), kEventRequest, "/page"), 1u);
        const std::string out = agent.output();
        EXPECT_EQ(contains(out, "<6>REQUEST: "), c.eventLines) << out;
    }
}

TEST(ServiceE2e, SighupReadsTheDataFilesAgainAndKeepsWhatChanged) {
    OriginServer origin;
    origin.setPage("/before-reload", "first");
    AgentProcess agent;
    ASSERT_TRUE(agent.start()) << agent.output();
    const pid_t pid = agent.process.pid();

    // Changed on disk while the agent runs: the reload takes the new port.
    const uint16_t newPort = freeLoopbackPort();
    writeListenPort(agent.home.path(), newPort);
    ASSERT_EQ(::kill(pid, SIGHUP), 0);
    ASSERT_TRUE(pollUntil([&] { return !agent.process.running() || portListening(newPort); }, 30s))
        << agent.output();
    ASSERT_TRUE(agent.process.running()) << agent.output();
    EXPECT_TRUE(pollUntil([&] { return !portListening(agent.port); }, 30s));
    EXPECT_EQ(agent.process.pid(), pid);

    // Changed in the agent just before a reload: written first, so it is there afterwards.
    EXPECT_EQ(fetchThrough(newPort, origin.port(), "/before-reload"), "first");
    ASSERT_EQ(::kill(pid, SIGHUP), 0);
    ASSERT_TRUE(pollUntil(
        [&] {
            const std::string out = agent.output();
            size_t n = 0;
            for (size_t at = 0; (at = out.find("LISTENING ON PORT", at)) != std::string::npos; ++at)
                ++n;
            return n >= 3 || !agent.process.running();
        },
        30s))
        << agent.output();
    EXPECT_EQ(agent.stop(), 0) << agent.output();
    EXPECT_EQ(countEvents(agent.savedEvents(), kEventRequest, "/before-reload"), 1u);
    const std::string out = agent.output();
    EXPECT_TRUE(contains(out, "<5>RELOADING THE DATA FILES.")) << out;
    EXPECT_TRUE(contains(out, "<5>LISTENING ON PORT " + std::to_string(newPort) + ".")) << out;
}

TEST(ServiceE2e, BusyListenPortIsTriedAgainAndServedOnceFree) {
    OriginServer origin;
    origin.setPage("/after-wait", "served after the wait");
    AgentProcess agent;
    PortHolder other(agent.port);
    ASSERT_TRUE(other.held());
    agent.process.start({ORQ_AGENT_BINARY}, {{"ORVANDELQUISTRAM_HOME", agent.home.path()}},
                        agent.home.file("agent.out"));
    ASSERT_TRUE(pollUntil(
        [&] {
            return !agent.process.running() ||
                   contains(agent.output(), "IS IN USE. TRYING AGAIN EVERY 5 SECONDS.");
        },
        30s))
        << agent.output();
    ASSERT_TRUE(agent.process.running()) << agent.output();

    other.release();
    EXPECT_TRUE(pollUntil(
        [&] {
            return portListening(agent.port) &&
                   fetchThrough(agent.port, origin.port(), "/after-wait") ==
                       "served after the wait";
        },
        60s))
        << agent.output();
    EXPECT_TRUE(pollUntil(
        [&] {
            return contains(agent.output(), "<5>LISTENING ON PORT " + std::to_string(agent.port));
        },
        30s));
    EXPECT_EQ(agent.stop(), 0) << agent.output();
    const std::string out = agent.output();
    EXPECT_TRUE(
        contains(out, "<4>NOT LISTENING: PORT " + std::to_string(agent.port) + " IS IN USE."))
        << out;
    EXPECT_TRUE(contains(out, "<5>LISTENING ON PORT " + std::to_string(agent.port) + ".")) << out;
    // The first failure is an event; the retries are not.
    EXPECT_EQ(countEvents(agent.savedEvents(), kEventError, "CAN'T START ON"), 1u);
}

TEST(ServiceE2e, StoppedWhileTheListenPortWasNeverFreeEndsWithStatusOne) {
    AgentProcess agent;
    PortHolder other(agent.port);
    ASSERT_TRUE(other.held());
    agent.process.start({ORQ_AGENT_BINARY}, {{"ORVANDELQUISTRAM_HOME", agent.home.path()}},
                        agent.home.file("agent.out"));
    ASSERT_TRUE(pollUntil(
        [&] {
            return !agent.process.running() || contains(agent.output(), "IS IN USE. TRYING AGAIN");
        },
        30s))
        << agent.output();
    EXPECT_EQ(agent.stop(), 1) << agent.output();
    EXPECT_TRUE(contains(agent.output(),
                         "<3>ENDING WITHOUT HAVING SERVED THE LISTEN PORT: SAVING THE DATA FILES."))
        << agent.output();
    EXPECT_TRUE(std::filesystem::exists(agent.home.file("logs.dat")));
}

TEST(ServiceE2e, AListenPortThatCanNeverBeOpenedEndsTheAgentWithStatusOne) {
    struct Case {
        uint32_t port;
        bool unprivileged;  // run as a user without the right to low ports
        std::string reason;
    };
    const std::vector<Case> cases = {
        {70000, false, "<3>NOT LISTENING: CAN'T START ON PORT 70000: INVALID ARGUMENT."},
        {80, true, "<3>NOT LISTENING: PORT 80 NEEDS PRIVILEGES."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        AgentProcess agent([&](Settings& s) { s.listenPort = c.port; });
        std::vector<std::string> argv = {ORQ_AGENT_BINARY};
        if (c.unprivileged && ::geteuid() == 0) {
            // As root every port opens: the agent runs as nobody, on a folder nobody owns.
            std::string out;
            if (runCommand({"setpriv", "--version"}, out) != 0) GTEST_SKIP() << "no setpriv";
            ASSERT_EQ(runCommand({"chown", "-R", "65534:65534", agent.home.path()}, out), 0);
            argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                    ORQ_AGENT_BINARY};
        }
        agent.process.start(argv,
                            {{"ORVANDELQUISTRAM_HOME", agent.home.path()},
                             {"XDG_CONFIG_HOME", agent.home.file("config")}},
                            agent.home.file("agent.out"));
        EXPECT_EQ(agent.process.waitExit(60s), 1) << agent.output();
        const std::string out = agent.output();
        EXPECT_TRUE(contains(out, c.reason)) << out;
        EXPECT_TRUE(contains(out, "<3>THE AGENT CANNOT SERVE: SAVING THE DATA FILES AND ENDING."))
            << out;
        // Ended through the shutdown sequence: the log was written.
        EXPECT_TRUE(std::filesystem::exists(agent.home.file("logs.dat")));
    }
}
