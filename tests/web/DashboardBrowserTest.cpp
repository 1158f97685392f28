// The dashboard as a user without a desktop uses it: a real agent with its control port on,
// danted and microsocks as the chain's hops, the checker server and an origin; the browser
// part (dashboard-test.mjs) logs in, imports, checks, builds a chain, makes it the default,
// fetches through it with curl and watches the events and the traffic chart.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "checking/CheckPeers.h"
#include "core/Settings.h"
#include "support/MessageSinks.h"
#include "e2e/E2eHarness.h"

using namespace orq;
using namespace orq::test;
using Json = nlohmann::json;

namespace {

bool executable(const char* path) {
    return path[0] == '/' && ::access(path, X_OK) == 0;
}

TEST(DashboardBrowserTest, AUserSteersTheAgentFromTheDashboard) {
    if (!executable(ORQ_NODE_BINARY) || !executable(ORQ_CHROMIUM_BINARY))
        GTEST_SKIP() << "node or chromium is not installed";
    if (!std::filesystem::exists(std::string(ORQ_WEB_MODULES) + "/playwright-core/package.json"))
        GTEST_SKIP() << "npm ci did not install playwright-core into " << ORQ_WEB_MODULES;

    TempDir data, runtime, config, scratch;
    ::chmod(runtime.path().c_str(), 0700);
    const uint16_t listenPort = freeLoopbackPort();
    const uint16_t apiPort = freeLoopbackPort();
    {
        Settings s;
        s.installDir = data.path();
        s.applyDefaults();
        s.listenPort = listenPort;
        s.checkProxiesAutomatically = 0;
        s.checkChainsAutomatically = 0;
        s.startWithSystem = 0;
        s.checkTimeout = 10;
        CollectingSink sink;
        s.save(sink);
    }
    writeText(data.file("options.ini"), "control_tcp_port=" + std::to_string(apiPort) + "\n");

    CheckerScriptServer checker;
    Danted danted;
    Microsocks microsocks;
    OriginServer origin;
    // A finder source: two addresses of the documentation range, never reached.
    origin.setPage("/proxies.txt", "192.0.2.10:3128\n192.0.2.11:8080\n");
    DeadPort dead;
    ChildProcess agent({ORQ_AGENT_BINARY},
                       {{"ORVANDELQUISTRAM_HOME", data.path()},
                        {"XDG_RUNTIME_DIR", runtime.path()},
                        {"XDG_CONFIG_HOME", config.path()}},
                       data.file("agent.out"));
    ASSERT_TRUE(pollUntil([&] { return portListening(listenPort) && portListening(apiPort); }, 30s))
        << readFile(data.file("agent.out"));
    std::string token = readFile(config.path() + "/orvandelquistram/control.token");
    while (!token.empty() && token.back() == '\n') token.pop_back();
    ASSERT_FALSE(token.empty());

    const Json setup{
        {"url", "http://127.0.0.1:" + std::to_string(apiPort) + "/"},
        {"token", token},
        {"chromium", ORQ_CHROMIUM_BINARY},
        {"modules", ORQ_WEB_MODULES},
        {"screenshots", ORQ_SCREENSHOT_DIR},
        {"listen_port", listenPort},
        {"chain_port", freeLoopbackPort()},
        {"danted_port", danted.port()},
        {"microsocks_port", microsocks.port()},
        {"dead_port", dead.port()},
        {"checker_url", checker.url()},
        {"origin", "http://127.0.0.1:" + std::to_string(origin.port())},
        {"finder_url", "http://127.0.0.1:" + std::to_string(origin.port()) + "/proxies.txt"},
    };
    writeText(scratch.file("setup.json"), setup.dump());
    ChildProcess browser({ORQ_NODE_BINARY, ORQ_WEB_SCRIPT, scratch.file("setup.json")}, {},
                         scratch.file("browser.out"));
    const int code = browser.waitExit(420s);
    const std::string output = readFile(scratch.file("browser.out"));
    EXPECT_EQ(code, 0) << output << "\nagent:\n" << readFile(data.file("agent.out"));
    std::cout << output;
    EXPECT_TRUE(agent.running()) << readFile(data.file("agent.out"));
}

}  // namespace
