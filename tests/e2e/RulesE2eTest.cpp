// Routing rules through the built agent and real peers on loopback: each client protocol's
// requests go where rules.txt says (a rule's chain of the client's protocol, directly by the
// target's country, refused in the client's own protocol, or the default chain), the events
// name the rule, and the main port serves the PAC file made from the rules.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "AgentProcess.h"
#include "ChainAgent.h"
#include "E2eHarness.h"

using namespace orq;
using namespace orq::test;

namespace {

// Every name of the test resolves to loopback, for the agent and for the peers alike.
std::map<std::string, std::string> namesOnLoopback() {
    return {{"LD_PRELOAD", ORQ_RESOLVER_SHIM},
            {"ORQ_SHIM_MAP", "www.work.test=127.0.0.1,blocked.test=127.0.0.1,home.test=127.0.0.1"}};
}

// The REQUEST or ERROR event whose target names the URL's host and path.
std::string eventFor(const std::vector<LogEvent>& events, uint8_t type, const std::string& target) {
    for (const auto& e : events)
        if (e.type == type && e.description.find("target: " + target) != std::string::npos)
            return e.description;
    return {};
}

std::string linkText(uint16_t port) {
    return "127.0.0.1:" + std::to_string(port);
}

}  // namespace

TEST(RulesE2e, EachClientProtocolGoesWhereTheRulesSay) {
    PeerSet peers(namesOnLoopback());
    ASSERT_TRUE(peers.started);
    OriginServer origin;
    origin.setPage("/page", "hello");
    const std::string port = std::to_string(origin.port());

    auto agent = prepareChainAgent(
        {{"MICRO", peers.microsocks.port(), kTypeSocks5},
         {"DANTE", peers.danted.port(), kTypeSocks4 | kTypeSocks5},
         {"TINY", peers.tiny.port(), kTypeHttp | kTypeHttps}},
        {
            // One name, two chains: the one of the client's protocol takes the rule's requests.
            {"WORK", kTypeSocks5, {"MICRO"}, 0, kChainRunning},
            {"WORK", kTypeHttp, {"TINY"}, 0, kChainRunning},
            {"MAIN", kTypeSocks5, {"DANTE"}, 1, kChainRunning},
            {"MAIN", kTypeHttp, {"DANTE", "TINY"}, 1, kChainRunning},
        },
        [](Settings& s) {
            s.chainTimeout = 5;
            s.resolveNamesThroughChain = 1;
        });
    std::ofstream(agent->home.file("rules.txt")) << "# test rules\n"
                                                    "DOMAIN-SUFFIX,work.test,CHAIN:WORK\n"
                                                    "DOMAIN,blocked.test,BLOCK\n"
                                                    "GEOIP,DE,DIRECT\n"
                                                    "MATCH,DEFAULT\n";
    // A country database that puts loopback in Germany.
    std::ofstream(agent->home.file("countries.ranges")) << "2130706432,2147483647,DE\n";
    std::ofstream(agent->home.file("options.ini"))
        << "resolve_names_through_chain=1\ncountry_database="
        << agent->home.file("countries.ranges") << "\n";
    agent->env = namesOnLoopback();
    ASSERT_TRUE(agent->start()) << agent->output();
    const std::string socks5h = "socks5h://" + agent->proxy();
    const std::string http = "http://" + agent->proxy();

    struct Case {
        std::vector<std::string> proxy;
        std::string url;
        std::string body;
    } cases[] = {
        {{"-x", socks5h}, "http://www.work.test:" + port + "/page", "hello"},
        {{"-x", http}, "http://www.work.test:" + port + "/page", "hello"},
        {{"-x", socks5h}, "http://home.test:" + port + "/page", "hello"},
        // SOCKS4 names an address: its country decides.
        {{"--socks4", agent->proxy()}, "http://127.0.0.1:" + port + "/page", "hello"},
        // No WORK chain serves CONNECT clients: that rule is passed over, the default taken,
        // and with no HTTPS default chain the request goes directly, as without rules.
        {{"-p", "-x", http}, "http://www.work.test:" + port + "/page", "hello"},
        {{"-x", socks5h}, "http://blocked.test:" + port + "/page", ""},
        {{"--socks4a", agent->proxy()}, "http://blocked.test:" + port + "/page", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(curlThrough(c.proxy, c.url), c.body) << c.url;

    // An HTTP client is told why in a page of its own.
    std::string refused;
    runCommand({"curl", "-s", "-m", "20", "-w", "%{http_code}", "-x", http,
                "http://blocked.test:" + port + "/page"},
               refused);
    EXPECT_NE(refused.find("BLOCKED BY RULE: DOMAIN,blocked.test,BLOCK"), std::string::npos)
        << refused;
    EXPECT_EQ(refused.substr(refused.size() - 3), "403");

    // The PAC file asked of the main port itself.
    std::string pac;
    ASSERT_EQ(runCommand({"curl", "-s", "-m", "20", "--noproxy", "*", http + "/proxy.pac"}, pac),
              0);
    EXPECT_NE(pac.find("function FindProxyForURL(url, host)"), std::string::npos) << pac;
    EXPECT_NE(pac.find("\"PROXY " + agent->proxy() + "; SOCKS5 " + agent->proxy() + "\""),
              std::string::npos)
        << pac;
    ASSERT_EQ(agent->stop(), 0);

    const auto events = agent->savedEvents();
    const std::string work = "www.work.test:" + port;
    const std::string socksWork = eventFor(events, kEventRequest, work);
    EXPECT_NE(socksWork.find("target path: ->" + linkText(peers.microsocks.port()) + "=>"),
              std::string::npos)
        << socksWork;
    EXPECT_NE(socksWork.find("\nrule: DOMAIN-SUFFIX,work.test,CHAIN:WORK"), std::string::npos);
    const std::string httpWork =
        eventFor(events, kEventRequest, "http://www.work.test:" + port + "/page\n");
    EXPECT_NE(httpWork.find("target path: ->" + linkText(peers.tiny.port()) + "=>"),
              std::string::npos)
        << httpWork;
    const std::string home = eventFor(events, kEventRequest, "home.test:" + port);
    EXPECT_NE(home.find("target path: ->" + linkText(peers.danted.port()) + "=>"),
              std::string::npos)
        << home;
    EXPECT_NE(home.find("\nrule: MATCH,DEFAULT"), std::string::npos) << home;
    const std::string byCountry = eventFor(events, kEventRequest, "127.0.0.1:" + port);
    EXPECT_NE(byCountry.find("target path: =>"), std::string::npos) << byCountry;
    EXPECT_NE(byCountry.find("\nrule: GEOIP,DE,DIRECT"), std::string::npos) << byCountry;
    size_t directTunnels = 0;
    for (const auto& e : events)
        if (e.type == kEventRequest &&
            e.description.find("target: " + work + "\n") != std::string::npos &&
            e.description.find("(HTTPS:") != std::string::npos &&
            e.description.find("target path: =>") != std::string::npos &&
            e.description.find("\nrule: MATCH,DEFAULT") != std::string::npos)
            ++directTunnels;
    EXPECT_EQ(directTunnels, 1u);
    EXPECT_EQ(countEvents(events, kEventError, "BLOCKED BY RULE: DOMAIN,blocked.test,BLOCK"), 3u);
}

// A browser told to use the agent's PAC file: the target a DIRECT rule names is fetched without
// the agent, every other one through it.
TEST(RulesE2e, ABrowserOnThePacFileGoesDirectOnlyWhereTheRulesSay) {
    const char* browser = "/usr/bin/chromium";
    ASSERT_TRUE(std::filesystem::exists(browser))
        << "chromium is not installed (scripts/setup installs it)";
    OriginServer direct, proxied;
    direct.setPage("/", "<p>direct page</p>", "text/html");
    proxied.setPage("/", "<p>proxied page</p>", "text/html");
    AgentProcess agent([](Settings& s) { s.chainTimeout = 5; });
    std::ofstream(agent.home.file("rules.txt")) << "DOMAIN,direct.test,DIRECT\nMATCH,DEFAULT\n";
    agent.env = {{"LD_PRELOAD", ORQ_RESOLVER_SHIM}, {"ORQ_SHIM_MAP", "proxied.test=127.0.0.1"}};
    ASSERT_TRUE(agent.start()) << agent.output();

    TempDir home;
    // Names, not loopback addresses: a browser never asks a PAC file about those.
    auto render = [&](const std::string& host, uint16_t port) {
        std::vector<std::string> argv = {browser,
                                         "--headless",
                                         "--disable-gpu",
                                         "--no-first-run",
                                         "--disable-background-networking",
                                         "--disable-component-update",
                                         "--disable-sync",
                                         "--user-data-dir=" + home.file("profile"),
                                         "--proxy-pac-url=http://" + agent.proxy() + "/proxy.pac",
                                         "--host-resolver-rules=MAP *.test 127.0.0.1",
                                         "--dump-dom",
                                         "http://" + host + ":" + std::to_string(port) + "/"};
        if (::geteuid() == 0) argv.insert(argv.begin() + 1, "--no-sandbox");
        ChildProcess process(argv, {{"HOME", home.path()}}, home.file("dom.html"));
        EXPECT_EQ(process.waitExit(90s), 0);
        return readFile(home.file("dom.html"));
    };
    EXPECT_NE(render("direct.test", direct.port()).find("direct page"), std::string::npos);
    EXPECT_NE(render("proxied.test", proxied.port()).find("proxied page"), std::string::npos);
    ASSERT_EQ(agent.stop(), 0);

    const auto events = agent.savedEvents();
    EXPECT_EQ(countEvents(events, kEventRequest, "target: http://direct.test:"), 0u);
    // The page, and the icon the browser asks for beside it.
    EXPECT_GE(countEvents(events, kEventRequest,
                          "target: http://proxied.test:" + std::to_string(proxied.port())),
              1u);
}
