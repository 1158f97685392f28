// The chain checker over real proxies on loopback: its walk and path text, the script
// request through HTTP chains and its token, the events, and the thread with its abort.

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <thread>

#include "CheckFixture.h"
#include "CheckPeers.h"
#include "JudgeServer.h"
#include "checking/ChainCheckThread.h"
#include "checking/ChainChecker.h"
#include "core/ProxyStore.h"
#include "core/UiNotifier.h"
#include "engine/EngineContext.h"

namespace orq::test {
namespace {

using checking::ChainChecker;

class ChainCheckerTest : public CheckFixture {
protected:
    ChainCheckerTest() {
        settings.checkerScriptUrl = script.url();
        settings.useCheckerScript = 1;
    }

    // A GOOD proxy of the list with these types.
    int32_t addProxy(uint16_t port, uint16_t types, uint8_t state = kProxyGood) {
        Proxy fields;
        fields.host = "127.0.0.1";
        fields.port = port;
        fields.types = types;
        fields.state = state;
        return store.addNew(fields)->id;
    }
    // A GOOD web proxy of the list at webproxy.example.
    int32_t addWebProxy(uint8_t anonymity = kAnonUnknown) {
        Proxy web;
        web.host = "webproxy.example";
        web.port = 80;
        web.types = kTypeCgi;
        web.kind = kKindWeb;
        web.state = kProxyGood;
        web.anonymity = anonymity;
        web.webUrl = "http://webproxy.example/browse.php?u=";
        return store.addNew(web)->id;
    }
    ChainPtr chainOf(uint8_t type, std::vector<int32_t> links, uint8_t state = kChainChecking) {
        auto chain = std::make_shared<Chain>();
        chain->name = "CHAIN " + std::to_string(++m_chains);
        chain->port = 9000 + m_chains;
        chain->type = type;
        chain->linkIds = std::move(links);
        chain->state = state;
        return chain;
    }
    std::string hop(const char* mark, uint16_t port, const char* types) {
        return std::string(mark) + "127.0.0.1:" + std::to_string(port) + "(" + types + ")";
    }

    CheckerScriptServer script{{"--country-code", "276"}};
    StderrMessageSink sink;
    TempDir dir;
    ProxyStore store{dir.path(), sink};
    NullUiNotifier ui;
    engine::EngineContext context{settings, log, ui, &store};
    ChainChecker checker{context, countries};
    int m_chains = 0;
};

TEST_F(ChainCheckerTest, Socks5ChainIsHighAnonymousWithoutAskingTheScript) {
    FakeProxy scriptStandIn(FakeProxy::Mode::OkWithoutMarker);
    settings.checkerScriptUrl = "http://127.0.0.1:" + std::to_string(scriptStandIn.port()) + "/";
    Danted danted;
    Microsocks microsocks;
    auto chain = chainOf(kTypeSocks5, {addProxy(danted.port(), kTypeSocks4 | kTypeSocks5),
                                       addProxy(microsocks.port(), kTypeSocks5)});
    ASSERT_TRUE(checker.checkChain(*chain));
    EXPECT_EQ(chain->anonymity.load(), kAnonHigh);
    EXPECT_EQ(scriptStandIn.connections(), 0);
    EXPECT_EQ(chain->resolvedLinks.size(), 2u) << "the links stay for the next start";
    for (const auto& p : store.snapshot()) EXPECT_EQ(p->inUse.load(), 0) << p->port;
    const auto checks = eventsOfType(kEventCheck);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_NE(checks[0].description.find("proxy chain: " + chain->name), std::string::npos);
    EXPECT_NE(checks[0].description.find("HIGH ANONYMOUS"), std::string::npos);
}

TEST_F(ChainCheckerTest, HttpChainTakesAnonymityAndCountryFromItsExit) {
    Microsocks entry;
    struct Case {
        const char* name;
        std::function<std::pair<std::shared_ptr<void>, uint16_t>()> start;
        uint8_t expected;
    };
    const Case cases[] = {
        {"exit adds Via",
         [] {
             auto t = std::make_shared<Tinyproxy>();
             return std::make_pair(std::shared_ptr<void>(t), t->port());
         },
         kAnonAnonymous},
        {"exit adds X-Forwarded-For",
         [] {
             auto f = std::make_shared<FakeProxy>(FakeProxy::Mode::Forward,
                                                  "X-Forwarded-For: 192.0.2.1\r\n");
             return std::make_pair(std::shared_ptr<void>(f), f->port());
         },
         kAnonTransparent},
        {"stealth exit",
         [] {
             auto t = std::make_shared<Tinyproxy>(
                 std::vector<std::string>{"DisableViaHeader Yes", "XTinyproxy No"});
             return std::make_pair(std::shared_ptr<void>(t), t->port());
         },
         kAnonHigh},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto [exit, port] = c.start();
        auto chain = chainOf(kTypeHttp, {addProxy(entry.port(), kTypeSocks5),
                                         addProxy(port, kTypeHttp | kTypeHttps)});
        ASSERT_TRUE(checker.checkChain(*chain));
        EXPECT_EQ(chain->anonymity.load(), c.expected);
        EXPECT_EQ(chain->locationText, "Germany");
    }
    // A chain ending in a web proxy sends the script request to the link before it.
    {
        Tinyproxy exit;
        auto chain = chainOf(kTypeHttp, {addProxy(entry.port(), kTypeSocks5),
                                         addProxy(exit.port(), kTypeHttp), addWebProxy()});
        ASSERT_TRUE(checker.checkChain(*chain));
        EXPECT_EQ(chain->anonymity.load(), kAnonAnonymous);
        EXPECT_EQ(chain->resolvedLinks.size(), 3u);
    }
    // With the script off an HTTP chain is only walked.
    settings.useCheckerScript = 0;
    Tinyproxy exit;
    auto chain =
        chainOf(kTypeHttp, {addProxy(entry.port(), kTypeSocks5), addProxy(exit.port(), kTypeHttp)});
    ASSERT_TRUE(checker.checkChain(*chain));
    EXPECT_EQ(chain->anonymity.load(), kAnonUnknown);
}

// A judge in the script URL's place: what it echoes is judged by the same rule.
TEST_F(ChainCheckerTest, HttpChainThroughAJudge) {
    JudgeServer judge;
    Microsocks entry;
    Tinyproxy via;
    Tinyproxy stealth({"DisableViaHeader Yes", "XTinyproxy No"});
    for (const char* path : {"/get", "/text"}) {
        SCOPED_TRACE(path);
        settings.checkerScriptUrl = judge.url(path);
        auto anonymous = chainOf(kTypeHttp, {addProxy(entry.port(), kTypeSocks5),
                                             addProxy(via.port(), kTypeHttp | kTypeHttps)});
        ASSERT_TRUE(checker.checkChain(*anonymous));
        EXPECT_EQ(anonymous->anonymity.load(), kAnonAnonymous);
        auto high = chainOf(kTypeHttp, {addProxy(entry.port(), kTypeSocks5),
                                        addProxy(stealth.port(), kTypeHttp | kTypeHttps)});
        ASSERT_TRUE(checker.checkChain(*high));
        EXPECT_EQ(high->anonymity.load(), kAnonHigh);
    }
}

TEST_F(ChainCheckerTest, FailuresAreLoggedWithThePathTaken) {
    Microsocks microsocks;
    const uint16_t dead1 = freeLoopbackPort();
    const uint16_t dead2 = dead1 == 65535 ? 1 : freeLoopbackPort();
    struct Case {
        const char* name;
        ChainPtr chain;
        std::string text;
    };
    const int32_t bad = addProxy(microsocks.port(), kTypeSocks5, kProxyBad);
    const Case cases[] = {
        {"no link connects",
         chainOf(kTypeSocks5, {addProxy(dead1, kTypeSocks5), addProxy(dead2, kTypeSocks5)}),
         "PROXY CHAIN CHECK FAILED\npath: " + hop("-X", dead1, "SOCKS5") +
             hop("-X", dead2, "SOCKS5")},
        // The walk passes (the first link connected) but a SOCKS proxy cannot answer the
        // script request. For an HTTP chain SOCKS4 comes before SOCKS5 as the hop type.
        {"script request to a SOCKS proxy",
         chainOf(kTypeHttp, {addProxy(microsocks.port(), kTypeSocks5 | kTypeSocks4),
                             addProxy(dead1, kTypeHttp)}),
         "PROXY CHAIN CHECK FAILED\npath: " + hop("->", microsocks.port(), "SOCKS4,SOCKS5") +
             hop("-X", dead1, "SOCKS4")},
        {"only a bad proxy", chainOf(kTypeSocks5, {bad, 9999}),
         "PROXY CHAIN CHECK FAILED. NO PROXIES IN CHAIN.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        c.chain->responseTime = 55;
        c.chain->anonymity = kAnonHigh;
        EXPECT_FALSE(checker.checkChain(*c.chain));
        EXPECT_EQ(c.chain->responseTime.load(), 0u);
        EXPECT_EQ(c.chain->anonymity.load(), kAnonUnknown);
        const auto errors = eventsOfType(kEventError);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].description.find(c.text), std::string::npos) << errors[0].description;
        EXPECT_TRUE(eventsOfType(kEventCheck).empty());
    }
}

// The script request carries a fresh token: a last hop that answers with a page of its own,
// hands on an old page or adds to the page fails the chain with its own ERROR text, in the
// check and in the background check; an honest chain still passes.
TEST_F(ChainCheckerTest, ALastHopThatLiesFailsTheChainWithItsOwnText) {
    Microsocks entry;
    Tinyproxy honest;
    // A page that once came from the script, given for every request.
    ScriptedProxy fixedPage([](const std::string&) {
        const std::string page = "ORQCHECKSCRIPT!\nREMOTE_ADDR = 198.51.100.7\n COUNTRY==276\n";
        return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(page.size()) + "\r\n\r\n" +
               page;
    });
    FakeProxy hotelPage(FakeProxy::Mode::OkWithoutMarker);
    ScriptedProxy injecting([](const std::string& answer) {
        return withBody(answer, bodyOf(answer) + "<script src=\"http://ads.example/a.js\">\n");
    });
    struct Case {
        const char* name;
        uint16_t port;
        const char* finding;  // what the ERROR event names, or none: the chain passes
    };
    const Case cases[] = {
        {"honest exit", honest.port(), nullptr},
        {"fixed script page", fixedPage.port(), checking::kChainPageOfItsOwnText},
        {"page that is not the script's", hotelPage.port(), checking::kChainPageOfItsOwnText},
        {"injected page", injecting.port(), checking::kChainChangedPageText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        auto chain =
            chainOf(kTypeHttp, {addProxy(entry.port(), kTypeSocks5), addProxy(c.port, kTypeHttp)});
        EXPECT_EQ(checker.checkChain(*chain), c.finding == nullptr);
        const auto errors = eventsOfType(kEventError);
        const checking::ChainHealth background = checker.checkRunningChain(*chain);
        EXPECT_EQ(background.passed, c.finding == nullptr) << background.path;
        if (!c.finding) {
            EXPECT_TRUE(errors.empty());
            EXPECT_EQ(chain->locationText, "Germany");
            continue;
        }
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].description.find("PROXY CHAIN CHECK FAILED. " + std::string(c.finding) +
                                             "\npath: " + hop("->", entry.port(), "SOCKS5")),
                  std::string::npos)
            << errors[0].description;
        EXPECT_NE(background.path.find(c.finding), std::string::npos) << background.path;
        EXPECT_TRUE(eventsOfType(kEventCheck).empty());
    }
}

// The first check through squid fills its cache; the next gets that check's page back.
TEST_F(ChainCheckerTest, ACachingLastHopFailsTheChainByTheStaleToken) {
    CachingSquid squid;
    ASSERT_TRUE(squid.running());
    JudgeServer judge;
    settings.checkerScriptUrl = std::string();
    settings.checkerJudges = judge.url("/get");
    Microsocks entry;
    auto chain = chainOf(kTypeHttp,
                         {addProxy(entry.port(), kTypeSocks5), addProxy(squid.port(), kTypeHttp)});
    ASSERT_TRUE(checker.checkChain(*chain));
    const int requests = judge.requests();
    chain->state = kChainChecking;
    EXPECT_FALSE(checker.checkChain(*chain));
    // Only the direct question reached the judge: squid answered from its cache.
    EXPECT_EQ(judge.requests(), requests + 1);
    const auto errors = eventsOfType(kEventError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].description.find(std::string("PROXY CHAIN CHECK FAILED. ") +
                                         checking::kChainCachedPageText),
              std::string::npos)
        << errors[0].description;
}

// A script that predates the token is asked without it, through the chain as before.
TEST_F(ChainCheckerTest, AScriptOlderThanTheTokenStillChecksTheChain) {
    httplib::Server old;
    old.Get(".*", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content("ORQCHECKSCRIPT!\nREMOTE_ADDR = " + request.remote_addr + "\n",
                             "text/plain");
    });
    const int port = old.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { old.listen_after_bind(); });
    while (!old.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    settings.checkerScriptUrl = "http://127.0.0.1:" + std::to_string(port) + "/check.php";
    Microsocks entry;
    Tinyproxy exit({"DisableViaHeader Yes"});
    auto chain =
        chainOf(kTypeHttp, {addProxy(entry.port(), kTypeSocks5), addProxy(exit.port(), kTypeHttp)});
    EXPECT_TRUE(checker.checkChain(*chain));
    EXPECT_EQ(chain->anonymity.load(), kAnonHigh);
    EXPECT_TRUE(eventsOfType(kEventError).empty());
    old.stop();
    serving.join();
}

TEST_F(ChainCheckerTest, LoneWebProxyPassesWithItsOwnAnonymity) {
    auto chain = chainOf(kTypeHttp, {addWebProxy(kAnonAnonymous)});
    ASSERT_TRUE(checker.checkChain(*chain));
    EXPECT_EQ(chain->anonymity.load(), kAnonAnonymous);
    EXPECT_EQ(chain->responseTime.load(), 0u);
    EXPECT_TRUE(events.snapshot().empty());
}

TEST_F(ChainCheckerTest, ThreadChecksStoppedChainsAndStopsAfterAbort) {
    Microsocks microsocks;
    const int32_t link = addProxy(microsocks.port(), kTypeSocks5);
    std::vector<ChainPtr> chains = {
        chainOf(kTypeSocks5, {link}, kChainStopped), chainOf(kTypeSocks5, {link}, kChainRunning),
        chainOf(kTypeSocks5, {link}, kChainStopped), chainOf(kTypeSocks5, {link}, kChainStopped)};
    using Step = ui::ChainCheckProgress::Step;
    CheckNotifier page;
    checking::ChainCheckThread thread(page, chains, checker);
    // Abort once the third chain has been checked: the fourth is skipped.
    page.setHook([&](const ui::Message& m) {
        const auto* done = std::get_if<ui::ChainCheckProgress>(&m);
        if (done && done->step == Step::Finished && done->chain == chains[2]) thread.abort();
    });
    std::vector<std::pair<ChainPtr, checking::ChainCheckReport>> reports;
    bool endedBeforeTold = false;
    thread.start({[&](const ChainPtr& chain, const checking::ChainCheckReport& report) {
                      reports.emplace_back(chain, report);
                  },
                  [&] { endedBeforeTold = !page.chainCheckEnded(); }});
    ASSERT_TRUE(pollUntil([&] { return page.chainCheckEnded(); }));
    thread.join();
    EXPECT_TRUE(endedBeforeTold) << "the run hears of the end before the page";

    EXPECT_EQ(chains[0]->anonymity.load(), kAnonHigh);
    EXPECT_EQ(chains[1]->state.load(), kChainRunning) << "a running chain is not checked";
    EXPECT_EQ(chains[1]->anonymity.load(), kAnonUnknown);
    EXPECT_EQ(chains[2]->anonymity.load(), kAnonHigh);
    EXPECT_EQ(chains[3]->anonymity.load(), kAnonUnknown);
    for (int i : {0, 2, 3}) EXPECT_EQ(chains[i]->state.load(), kChainStopped) << i;
    const auto started = page.chainsAt(Step::Started);
    const auto finished = page.chainsAt(Step::Finished);
    ASSERT_EQ(started.size(), 3u);
    ASSERT_EQ(finished.size(), 3u);
    ASSERT_EQ(reports.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(started[i], chains[i]);
        EXPECT_EQ(finished[i], chains[i]);
        EXPECT_EQ(reports[i].first, chains[i]);
    }
    EXPECT_TRUE(reports[0].second.ok);
    EXPECT_EQ(eventsOfType(kEventCheck).size(), 2u);
}

// The report names every hop with its time, and the hop that failed.
TEST_F(ChainCheckerTest, ReportTimesEveryHopAndNamesTheOneThatFailed) {
    Danted danted;
    Microsocks microsocks;
    const DeadPort refusing;
    const uint16_t dead = refusing.port();
    auto chain =
        chainOf(kTypeSocks5, {addProxy(dead, kTypeSocks5), addProxy(danted.port(), kTypeSocks5),
                              addProxy(microsocks.port(), kTypeSocks5)});
    checking::ChainCheckReport report;
    ASSERT_TRUE(checker.checkChain(*chain, &report));
    EXPECT_TRUE(report.ok);
    ASSERT_EQ(report.hops.size(), 3u);
    const uint16_t ports[3] = {dead, danted.port(), microsocks.port()};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(report.hops[i].host, "127.0.0.1");
        EXPECT_EQ(report.hops[i].port, ports[i]);
        EXPECT_EQ(report.hops[i].failed, i == 0) << i;
    }
    const std::string text = checking::hopSummary(report);
    const std::string head = "127.0.0.1:" + std::to_string(dead) +
                             " failed > 127.0.0.1:" + std::to_string(danted.port()) + " ";
    const std::string middle = " ms > 127.0.0.1:" + std::to_string(microsocks.port()) + " ";
    EXPECT_EQ(text.rfind(head, 0), 0u) << text;
    EXPECT_NE(text.find(middle), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 3), " ms") << text;

    // A chain without usable links says so.
    auto empty = chainOf(kTypeSocks5, {addProxy(dead, kTypeSocks5, kProxyBad)});
    ASSERT_FALSE(checker.checkChain(*empty, &report));
    EXPECT_EQ(checking::hopSummary(report), "NO PROXIES IN CHAIN");
}

// ABORT cuts a check that waits on a silent proxy short at once; the chain keeps the results
// of its earlier check and no failure is logged for it.
TEST_F(ChainCheckerTest, AbortEndsAWaitingCheckAtOnceAndKeepsEarlierResults) {
    settings.chainTimeout = 60;
    SilentPeer silent;
    Microsocks microsocks;
    auto chain = chainOf(kTypeSocks5,
                         {addProxy(silent.port(), kTypeHttps | kTypeSocks5),
                          addProxy(microsocks.port(), kTypeSocks5)},
                         kChainStopped);
    chain->responseTime = 321;
    chain->anonymity = kAnonHigh;
    CheckNotifier page;
    checking::ChainCheckThread thread(page, {chain}, checker);
    std::vector<checking::ChainCheckReport> reports;
    thread.start({[&](const ChainPtr&, const checking::ChainCheckReport& report) {
                      reports.push_back(report);
                  },
                  {}});
    ASSERT_TRUE(pollUntil([&] { return silent.connections() > 0; }));
    thread.abort();
    // Well within the 60-second time-out the check would otherwise wait for.
    ASSERT_TRUE(pollUntil([&] { return page.chainCheckEnded(); }, 20s));
    thread.join();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].aborted);
    EXPECT_EQ(chain->responseTime.load(), 321u);
    EXPECT_EQ(chain->anonymity.load(), kAnonHigh);
    EXPECT_EQ(chain->state.load(), kChainStopped);
    EXPECT_TRUE(eventsOfType(kEventError).empty());
}

}  // namespace
}  // namespace orq::test
