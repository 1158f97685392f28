// What a plain HTTP or CONNECT request carries to the last proxy of a chain, through the built
// agent and real peers on loopback: squid as the last hop (it keeps client connections alive),
// tinyproxy asking for Basic credentials, and the test's origin recording every request head.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "AgentProcess.h"
#include "ChainAgent.h"
#include "E2eHarness.h"

using namespace orq;
using namespace orq::test;

namespace {

const std::string kPage = "<p>A</p><script>steal()</script><p>B</p>";
const std::string kFiltered = "<p>A</p><p>B</p>";

// Identity, referrer and script filter all on: what every request and page must show.
void editedIdentity(Settings& s) {
    s.chainTimeout = 5;
    s.blockScripts = 1;
    s.changeBrowserIdentity = 1;
    s.customUserAgent = 1;
    s.customUserAgentText = "Mozilla/4.0 (compatible; ORQ test)";
    s.changeReferrer = 1;
    s.referrer = "http://referrer.test/";
}

bool startSquid(PeerProgram& squid) {
    // Started as root, squid runs as its own user: it writes no file of its own here.
    std::ofstream(squid.file("squid.conf"))
        << "http_port 127.0.0.1:" << squid.port()
        << "\nhttp_access allow localhost\nhttp_access deny all\ncache deny all\n"
           "cache_mem 8 MB\naccess_log none\ncache_log /dev/null\ncache_store_log none\n"
           "pid_filename none\ncoredump_dir none\nshutdown_lifetime 0 seconds\n";
    return squid.start({"squid", "-N", "-f", squid.file("squid.conf")});
}

std::string url(const OriginServer& origin, const std::string& path) {
    return "http://127.0.0.1:" + std::to_string(origin.port()) + path;
}

}  // namespace

// A browser keeps its connection to the agent alive and sends one request after another; squid
// would keep its side alive too. Every request must leave edited (the user's credentials gone,
// the chosen identity and referrer, no cache validators) and every page must come back
// filtered: the agent ends the connection after each response, as it does without a chain.
TEST(ChainRequestE2e, EveryRequestOfAKeptAliveClientIsEditedAndFiltered) {
    PeerProgram squid;
    ASSERT_TRUE(startSquid(squid)) << readFile(squid.file("output.txt"));
    OriginServer origin;
    for (const char* p : {"/1", "/2", "/3", "/4", "/5"}) origin.setPage(p, kPage, "text/html");
    auto agent = prepareChainAgent({{"SQUID", squid.port(), kTypeHttp}},
                                   {{"THROUGH SQUID", kTypeHttp, {"SQUID"}}}, editedIdentity);
    ASSERT_TRUE(agent->start()) << agent->output();

    std::string out;
    ASSERT_EQ(runCommand({"curl", "-s", "-m", "20", "-x", "http://" + agent->proxy(), "-A",
                          "RealBrowser/1.0", "-e", "http://private.test/secret", "-H",
                          "If-None-Match: \"abc\"", "-H",
                          "Proxy-Authorization: Basic dXNlcjpzM2NyZXQ=", url(origin, "/1"),
                          url(origin, "/2"), url(origin, "/3")},
                         out),
              0);
    EXPECT_EQ(out, kFiltered + kFiltered + kFiltered);

    // Two requests written at once on one connection: only the first goes on.
    const int fd = connectLoopback(agent->port);
    ASSERT_GE(fd, 0);
    const std::string head = " HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: RealBrowser/1.0\r\n\r\n";
    sendAll(fd, "GET " + url(origin, "/4") + head + "GET " + url(origin, "/5") + head);
    const std::string answer = readAll(fd, 20s);
    ::close(fd);
    EXPECT_NE(answer.find("\r\nConnection: close\r\n"), std::string::npos) << answer;
    EXPECT_NE(answer.find(kFiltered), std::string::npos) << answer;
    EXPECT_EQ(answer.find("HTTP/1.1", 1), std::string::npos) << answer;  // one response

    const auto heads = origin.requests();
    ASSERT_EQ(heads.size(), 4u);
    for (const auto& h : heads) {
        EXPECT_NE(h.find("\r\nUser-Agent: Mozilla/4.0 (compatible; ORQ test)\r\n"),
                  std::string::npos)
            << h;
        EXPECT_NE(h.find("\r\nReferer: http://referrer.test/\r\n"), std::string::npos) << h;
        for (const char* gone : {"RealBrowser", "private.test", "If-None-Match", "dXNlcjpzM2NyZXQ"})
            EXPECT_EQ(h.find(gone), std::string::npos) << gone << " in " << h;
    }
    EXPECT_EQ(requestTarget(heads.back()), "/4");
    EXPECT_EQ(agent->stop(), 0);
}

// An HTTP proxy with a login: its Basic credentials go with every CONNECT made to it (the
// client's own, and the hop to the next link) and with each request it forwards as the last
// proxy; the client's credentials for the agent never do.
TEST(ChainRequestE2e, HttpProxyLoginGoesAsBasicCredentials) {
    PeerProgram tiny;
    std::ofstream(tiny.file("tinyproxy.conf"))
        << "Port " << tiny.port()
        << "\nListen 127.0.0.1\nTimeout 30\nAllow 127.0.0.0/8\nLogLevel Critical\n"
           "BasicAuth chain-user chain-pw\n";
    ASSERT_TRUE(tiny.start({"tinyproxy", "-d", "-c", tiny.file("tinyproxy.conf")}));
    PeerProgram microsocks;
    ASSERT_TRUE(microsocks.start(
        {"microsocks", "-i", "127.0.0.1", "-p", std::to_string(microsocks.port())}));
    // The origin answers as a last proxy would: it records what reaches it.
    OriginServer recorder;
    OriginServer origin;
    const std::string body = OriginServer::patternBytes(5000);
    origin.setPage("/page", body);
    recorder.setPage(url(origin, "/page"), "recorded");

    const uint16_t web = kTypeHttp | kTypeHttps;
    const std::vector<LinkSpec> links = {
        {"TINY", tiny.port(), web, "chain-user", "chain-pw"},
        {"WRONG", tiny.port(), web, "chain-user", "not-it"},
        {"SOCKS", microsocks.port(), kTypeSocks5},
        {"RECORDER", recorder.port(), kTypeHttp, "chain-user", "chain-pw"},
    };
    struct Case {
        const char* what;
        uint8_t type;
        std::vector<std::string> chain;
        std::vector<std::string> client;
        std::string expected;
    };
    const Case cases[] = {
        {"last proxy forwards", kTypeHttp, {"TINY"}, {"-x", "http://"}, body},
        {"last proxy takes the CONNECT", kTypeHttps, {"TINY"}, {"-p", "-x", "http://"}, body},
        {"hop CONNECT to the next link", kTypeSocks5, {"TINY", "SOCKS"}, {"--socks5"}, body},
        {"wrong password", kTypeHttp, {"WRONG"}, {"-x", "http://"}, ""},
        {"what the last proxy hears",
         kTypeHttp,
         {"RECORDER"},
         {"-x", "http://me:mine@"},
         "recorded"},
    };
    for (const auto& c : cases) {
        auto agent = prepareChainAgent(links, {{"CHAIN", c.type, c.chain}},
                                       [](Settings& s) { s.chainTimeout = 5; });
        ASSERT_TRUE(agent->start()) << agent->output();
        std::vector<std::string> argv = {"curl", "-s", "-f", "-m", "20"};
        argv.insert(argv.end(), c.client.begin(), c.client.end());
        if (argv.back().back() == '/' || argv.back().back() == '@') {
            argv.back() += agent->proxy();
        } else {
            argv.push_back(agent->proxy());
        }
        argv.push_back(url(origin, "/page"));
        std::string out;
        runCommand(argv, out);
        EXPECT_TRUE(out == c.expected) << c.what << ": " << out.substr(0, 200);
        EXPECT_EQ(agent->stop(), 0) << c.what;
    }
    const std::string heard = recorder.lastRequest();
    EXPECT_NE(heard.find("\r\nProxy-Authorization: Basic Y2hhaW4tdXNlcjpjaGFpbi1wdw==\r\n"),
              std::string::npos)
        << heard;
    EXPECT_EQ(heard.find("bWU6bWluZQ"), std::string::npos) << heard;  // me:mine
    EXPECT_NE(heard.find("\r\nConnection: close\r\n"), std::string::npos) << heard;
}
