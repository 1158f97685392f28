// From a proxy-list page to checked proxies, as the agent runs it without a window: the
// scheduled update reads an HTTPS page of a private CA (named in options.ini) listing
// proxies as URIs with logins, the finished update asks for the check of the new proxies,
// and the check runs through local judges against real peers (danted, microsocks with a
// login, tinyproxy with Basic authentication), with progress to be read while it runs.

#include <gtest/gtest.h>

#include <deque>
#include <fstream>

#include "../checking/CheckPeers.h"
#include "../checking/JudgeServer.h"
#include "support/MessageSinks.h"
#include "../e2e/E2eHarness.h"
#include "../proxylist/TestCa.h"
#include "agent/AgentCore.h"
#include "agent/HeadlessNotifier.h"
#include "checking/ChainChecker.h"
#include "core/Options.h"
#include "engine/EngineContext.h"
#include "proxylist/FinderSettings.h"

using namespace orq;
using namespace orq::agent;
using namespace orq::test;

namespace {

constexpr int64_t kBase = 1'800'000'000;

TEST(FinderToCheck, HttpsListUpdatedThenCheckedThroughJudges) {
    TestCa ca;
    if (!ca.ok()) GTEST_SKIP() << "the openssl command could not make the test certificates";
    Danted danted;
    Microsocks withLogin("user", "secret");
    Tinyproxy basicAuth({"BasicAuth user secret"});
    Tinyproxy open;
    JudgeServer judge;
    // The lines as lists publish them: URIs, some with a login.
    auto at = [](uint16_t port) { return "127.0.0.1:" + std::to_string(port) + "\n"; };
    std::string list = "socks5://" + at(danted.port()) + "socks5://user:secret@" +
                       at(withLogin.port()) + "http://user:secret@" + at(basicAuth.port()) +
                       "http://" + at(open.port());
    // Dead entries of a found list: nothing listens there.
    for (int i = 0; i < 6; ++i)
        list +=
            "127.0.0." + std::to_string(i + 2) + ":" + std::to_string(freeLoopbackPort()) + "\n";
    HttpsServer https(ca);
    https.server().Get("/socks.txt", [list](const httplib::Request&, httplib::Response& r) {
        r.set_content(list, "text/plain");
    });
    https.start();

    TempDir dir;
    CollectingSink sink;
    {
        Settings s;
        s.installDir = dir.path();
        s.applyDefaults();
        s.listenPort = freeLoopbackPort();
        s.chainTimeout = 5;
        s.checkTimeout = 3;
        s.deleteBadProxiesAutomatically = 0;
        s.checkProxiesAutomatically = 1;
        s.checkerScriptUrl = "http://";  // no script: the judges serve
        s.checkSocks5Auth = 1;           // off by default
        s.autoUpdate = 1;
        s.useWebUpdate = 1;
        s.updateMode = 1;  // EVERY
        s.updateTime = 30;
        s.updateDays = 0x7F;
        FinderSources sources;
        sources.load(sourceTextsFrom(s));
        FinderSource u = sources.addProposal();
        u.url = https.url("/socks.txt");
        u.use = "1";
        sources.add(u);
        storeSourceTexts(s, sources.save());
        ASSERT_TRUE(s.save(sink));
        std::ofstream(optionsPath(dir.path()))
            << "ca_file=" << ca.caFile() << "\nchecker_judges=" << judge.url("/get") << " "
            << judge.url("/text") << "\n";
    }
    HeadlessNotifier ui;
    AgentCore::installShippedFiles(dir.path(), AgentCore::shippedCountriesDir());
    auto core = std::make_unique<AgentCore>(dir.path(), sink, ui);
    core->setClock([] { return kBase; });
    core->startUp();

    core->schedulerTick(kBase + 30 * 60);
    ASSERT_TRUE(pollUntil([&] { return core->proxies().count() == 10u; }));
    std::deque<ui::Message> commands;
    ASSERT_TRUE(pollUntil([&] {
        for (const auto& c : ui.take()) commands.push_back(c);
        for (const auto& c : commands)
            if (c == ui::Message{ui::CheckProxies{true}}) return true;
        return false;
    }));
    for (const auto& message : commands) core->handle(message);
    ASSERT_TRUE(core->checkRun().running() || core->checkRun().tally().checked > 0);
    ASSERT_TRUE(pollUntil([&] { return !core->checkRun().running(); }, std::chrono::seconds(60)));
    EXPECT_EQ(core->checkRun().refusal(), "");
    const checking::CheckTally tally = core->checkRun().tally();
    EXPECT_EQ(tally.total, 10u);
    EXPECT_EQ(tally.checked, 10u);

    std::map<uint32_t, ProxyPtr> byPort;
    for (const ProxyPtr& p : core->proxies().snapshot()) byPort[p->port] = p;
    EXPECT_EQ(byPort.at(danted.port())->state.load(), kProxyGood);
    EXPECT_TRUE(byPort.at(danted.port())->types & kTypeSocks5);
    // The logins the list gave serve the check: SOCKS5 with authentication, and Basic
    // credentials on the GET and the CONNECT.
    EXPECT_EQ(byPort.at(withLogin.port())->login, "user");
    EXPECT_EQ(byPort.at(withLogin.port())->types, kTypeSocks5Auth);
    EXPECT_EQ(byPort.at(basicAuth.port())->types, kTypeHttp | kTypeHttps);
    EXPECT_EQ(byPort.at(basicAuth.port())->anonymity, kAnonAnonymous);
    EXPECT_EQ(byPort.at(open.port())->types, kTypeHttp | kTypeHttps);
    EXPECT_EQ(byPort.at(open.port())->anonymity, kAnonAnonymous);
    EXPECT_EQ(tally.good, 4u);
    EXPECT_EQ(tally.bad, 6u);
    // Without the login, tinyproxy refuses: the proxy is BAD.
    {
        ProxyPtr forgotten = byPort.at(basicAuth.port());
        forgotten->login.clear();
        forgotten->password.clear();
        ASSERT_TRUE(core->checkRun().start({forgotten}));
        ASSERT_TRUE(pollUntil([&] { return !core->checkRun().running(); }));
        EXPECT_EQ(forgotten->state.load(), kProxyBad);
    }
    // A chain of the good ones, checked through the judges: walked through danted to the
    // open tinyproxy, whose Via header the judge sees.
    {
        auto chain = std::make_shared<Chain>();
        chain->name = "FOUND";
        chain->port = freeLoopbackPort();
        chain->type = kTypeHttp;
        chain->linkIds = {byPort.at(danted.port())->id, byPort.at(open.port())->id};
        chain->state = kChainChecking;
        core->settings().useCheckerScript = 1;
        engine::EngineContext context{core->settings(), core->log(), ui, &core->proxies()};
        checking::ChainChecker chains(context, core->countries());
        ASSERT_TRUE(chains.checkChain(*chain));
        EXPECT_EQ(chain->anonymity.load(), kAnonAnonymous);
    }
    core->shutdown();
}

}  // namespace
