// The control API's dispatcher over a real agent core: the errors a caller gets (in the
// program's words), the settings' range corrections, the proxy list and chain rules, and the
// queue that carries requests to the main thread.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <thread>

#include "agent/AgentCore.h"
#include "agent/HeadlessNotifier.h"
#include "control/ControlApi.h"
#include "control/ControlPaths.h"
#include "control/ControlServer.h"
#include "control/DashboardFiles.h"
#include "control/MainThreadQueue.h"
#include "core/ChainComposition.h"
#include "core/SettingsTable.h"
#include "e2e/E2eHarness.h"
#include "nlohmann/json.hpp"
#include "proxylist/ProxyFinder.h"
#include "routing/RuleBook.h"
#include "support/MessageSinks.h"

using namespace orq;
using namespace orq::control;
using namespace orq::test;
using Json = nlohmann::json;

namespace {

class ControlApiTest : public testing::Test {
protected:
    ControlApiTest() {
        Settings s;
        s.installDir = dir.path();
        s.applyDefaults();
        s.listenPort = port;
        // No check starts behind the test's back.
        s.checkProxiesAutomatically = 0;
        s.checkChainsAutomatically = 0;
        s.save(sink);
        core = std::make_unique<agent::AgentCore>(dir.path(), sink, ui);
        core->startUp();
        api = std::make_unique<ControlApi>(*core, ui);
    }
    ~ControlApiTest() override {
        api.reset();
        core->shutdown();
    }

    struct Answer {
        int status;
        Json json;
        std::string body;
    };
    Answer call(const std::string& method, const std::string& target,
                const std::string& body = {}) {
        ControlRequest request;
        request.method = method;
        const size_t q = target.find('?');
        request.path = target.substr(0, q);
        if (q != std::string::npos) parseQuery(target.substr(q + 1), request.query);
        request.body = body;
        ControlResponse response = api->handle(request);
        return {response.status, Json::parse(response.body, nullptr, false), response.body};
    }
    std::string error(const Answer& a) {
        return a.json.is_object() && a.json.contains("error") ? a.json["error"].get<std::string>()
                                                              : a.body;
    }
    int addProxy(const std::string& host, int proxyPort, const char* type = "SOCKS5") {
        Answer a = call("POST", "/v1/proxies",
                        Json{{"host", host}, {"port", proxyPort}, {"types", {type}}}.dump());
        EXPECT_EQ(a.status, 201) << a.body;
        return a.json.value("id", -1);
    }

    TempDir dir;
    uint16_t port = freeLoopbackPort();
    CollectingSink sink;
    agent::HeadlessNotifier ui;
    std::unique_ptr<agent::AgentCore> core;
    std::unique_ptr<ControlApi> api;
};

TEST_F(ControlApiTest, BadRequestsGetTheirReasonAndChangeNothing) {
    const int id = addProxy("10.1.1.1", 1080);
    struct Case {
        const char* method;
        std::string target;
        std::string body;
        int status;
        std::string reason;
    } cases[] = {
        {"POST", "/v1/proxies", "{\"host\": ", 400, "MALFORMED JSON BODY."},
        {"POST", "/v1/proxies", "[1,2]", 400, "THE BODY MUST BE A JSON OBJECT."},
        {"POST", "/v1/proxies", R"({"host":"10.0.0.2","port":80,"colour":1})", 400,
         "UNKNOWN FIELD: colour"},
        {"POST", "/v1/proxies", R"({"host":"10.0.0.2","port":"80"})", 400,
         "FIELD port MUST BE A WHOLE NUMBER."},
        {"POST", "/v1/proxies", R"({"host":"10.0.0.2","port":0})", 400,
         "PLEASE ENTER PROXY IP AND PORT"},
        {"POST", "/v1/proxies", R"({"host":"nowhere","port":80})", 400,
         "PLEASE ENTER PROXY IP AND PORT"},
        {"POST", "/v1/proxies", R"({"host":"10.0.0.2","port":80,"types":["GOPHER"]})", 400,
         "UNKNOWN PROXY TYPE IN types."},
        {"PATCH", "/v1/proxies/999", "{}", 404, "NO PROXY WITH ID 999."},
        {"DELETE", "/v1/proxies/x1", "", 404, "NO PROXY WITH ID x1."},
        {"GET", "/v1/chains/77", "", 404, "NO PROXY CHAIN WITH ID 77."},
        {"GET", "/v1/nothing", "", 404, "NO SUCH PATH: /v1/nothing"},
        {"DELETE", "/v1/status", "", 405, "METHOD NOT ALLOWED FOR /v1/status"},
        {"GET", "/v1/settings/colour", "", 404, "UNKNOWN SETTING: colour"},
        {"PUT", "/v1/settings", R"({"colour": 1})", 400, "UNKNOWN SETTING: colour"},
        {"PUT", "/v1/settings", R"({"listen_port": "high"})", 400,
         "SETTING listen_port TAKES A NUMBER."},
        {"PUT", "/v1/settings", R"({"tunnel_host": "10.1"})", 400,
         "PLEASE ENTER A COMPLETE PROXY TUNNEL IP ADDRESS."},
        {"GET", "/v1/events?type=GOSSIP", "", 400, "UNKNOWN EVENT TYPE: GOSSIP"},
        {"GET", "/v1/proxies?sort=colour", "", 400, "UNKNOWN SORT: colour"},
        {"POST", "/v1/proxies/check", R"({"ids":[4242]})", 404, "NO PROXY WITH ID 4242."},
        {"POST", "/v1/chains", R"({"links":[4242]})", 404, "NO PROXY WITH ID 4242."},
        {"POST", "/v1/chains", R"({"links":["x"]})", 400,
         "A LINK IS A PROXY ID OR {\"random\": {...}}."},
    };
    for (const Case& c : cases) {
        const Answer a = call(c.method, c.target, c.body);
        EXPECT_EQ(a.status, c.status) << c.method << " " << c.target << " " << c.body;
        EXPECT_EQ(error(a), c.reason) << c.method << " " << c.target << " " << c.body;
    }
    // Nothing was added or lost on the way, and no chain was left behind.
    EXPECT_EQ(core->proxies().count(), 1u);
    EXPECT_TRUE(core->proxies().findById(id));
    EXPECT_EQ(core->chains().count(), 0u);
    EXPECT_EQ(core->settings().listenPort.load(), port);
}

TEST_F(ControlApiTest, SettingsAreCorrectedIntoThePagesRanges) {
    struct Case {
        const char* name;
        Json given;
        Json stored;
    } cases[] = {
        {"checker_threads", 9, 3},
        {"checker_threads", 0, 1},
        {"check_timeout", 250, 100},
        {"chain_timeout", 0, 1},
        {"log_limit", 5, 100},
        {"log_limit", 100000, 99999},
        {"chain_attempts", 11, 10},
        {"failures_before_bad", 0, 1},
        {"change_every_minutes", 5000, 1440},
        {"accept_local_only", 7, true},
        {"referrer", "http://example.net/", "http://example.net/"},
    };
    for (const Case& c : cases) {
        const Answer a = call("PUT", "/v1/settings", Json{{c.name, c.given}}.dump());
        ASSERT_EQ(a.status, 200) << a.body;
        EXPECT_EQ(a.json["applied"][c.name], c.stored) << c.name << " " << c.given;
        EXPECT_EQ(call("GET", std::string("/v1/settings/") + c.name).json["value"], c.stored);
    }
    // A secret is never shown.
    call("PUT", "/v1/settings", R"({"checker_password": "hunter2"})");
    EXPECT_EQ(core->settings().checkerPassword.get(), "hunter2");
    EXPECT_EQ(call("GET", "/v1/settings").json["checker_password"], "********");
    // The script URL gives the checker host and port, as the checker page derives them.
    call("PUT", "/v1/settings", R"({"checker_script_url": "http://10.2.3.4:8081/check.php"})");
    EXPECT_EQ(core->settings().checkerHost.get(), "10.2.3.4");
    EXPECT_EQ(core->settings().checkerPort.load(), 8081u);
    // A setting's description has its range and default.
    const Answer d = call("GET", "/v1/settings/checker_threads");
    EXPECT_EQ(d.json["lower"], 1);
    EXPECT_EQ(d.json["upper"], 3);
    EXPECT_EQ(d.json["default"], 1);
    // All of them at once, in the table's order, for a form of every field.
    const Answer all = call("GET", "/v1/settings?describe=1");
    ASSERT_EQ(all.json["settings"].size(), settingsTable().size());
    for (size_t i = 0; i < settingsTable().size(); ++i)
        EXPECT_EQ(all.json["settings"][i]["name"], settingsTable()[i].name);
    for (const Json& one : all.json["settings"])
        if (one["name"] == "checker_password") {
            EXPECT_EQ(one["value"], "********");
            EXPECT_EQ(one["kind"], "secret");
            EXPECT_FALSE(one.contains("default"));
        }
}

// Requests count when their relay begins, whether or not LOG REQUESTS writes them down, and
// show on the listener that took them.
TEST_F(ControlApiTest, TrafficFiguresCountBytesAndRequests) {
    core->settings().logRequests = 0;
    const Answer before = call("GET", "/v1/traffic");
    ASSERT_EQ(before.status, 200) << before.body;
    EXPECT_EQ(before.json["requests"], 0);
    EXPECT_EQ(before.json["open_connections"], 0);
    EXPECT_TRUE(before.json["protocols"].contains("SOCKS5"));
    OriginServer origin;
    origin.setPage("/page", "hello");
    ASSERT_TRUE(pollUntil([&] { return portListening(port); }, 10s));
    for (int i = 0; i < 2; ++i) {
        const int fd = connectLoopback(port);
        ASSERT_GE(fd, 0);
        sendAll(fd,
                "GET http://127.0.0.1:" + std::to_string(origin.port()) + "/page HTTP/1.0\r\n\r\n");
        EXPECT_NE(readAll(fd).find("hello"), std::string::npos);
        ::close(fd);
    }
    Answer after;
    ASSERT_TRUE(pollUntil(
        [&] {
            after = call("GET", "/v1/traffic");
            return after.json["requests"] == 2 && after.json["open_connections"] == 0;
        },
        10s))
        << after.body;
    EXPECT_GT(after.json["sent"].get<uint64_t>(), before.json["sent"].get<uint64_t>());
    EXPECT_GT(after.json["received"].get<uint64_t>(), before.json["received"].get<uint64_t>());
    EXPECT_GE(after.json["time_ms"].get<int64_t>(), before.json["time_ms"].get<int64_t>());
    ASSERT_FALSE(after.json["listeners"].empty()) << after.body;
    const Json& direct = after.json["listeners"][0];
    EXPECT_FALSE(direct.contains("chain_id"));
    EXPECT_EQ(direct["requests"], 2);
}

TEST_F(ControlApiTest, ListenPortMovesTheListenerUnlessAChainHasIt) {
    const uint16_t newPort = freeLoopbackPort();
    Answer a = call("PUT", "/v1/listen-port", Json{{"port", newPort}}.dump());
    ASSERT_EQ(a.status, 200) << a.body;
    EXPECT_TRUE(pollUntil([&] { return portListening(newPort); }, 20s));
    // A chain on a port: the general page's warning.
    const int id = addProxy("10.1.1.1", 1080);
    const uint16_t chainPort = freeLoopbackPort();
    a = call("POST", "/v1/chains",
             Json{{"name", "C"}, {"port", chainPort}, {"type", "SOCKS5"}, {"links", {id}}}.dump());
    ASSERT_EQ(a.status, 201) << a.body;
    a = call("PUT", "/v1/listen-port", Json{{"port", chainPort}}.dump());
    EXPECT_EQ(a.status, 409);
    EXPECT_EQ(error(a), "THIS PORT IS ALREADY USE BY SOME PROXY CHAIN.");
    EXPECT_EQ(core->settings().listenPort.load(), newPort);
}

TEST_F(ControlApiTest, ChainsFollowTheEditorsCompositionRules) {
    const int socks = addProxy("10.1.1.1", 1080, "SOCKS5");
    const int http = addProxy("10.1.1.2", 3128, "HTTP");
    const uint16_t p = freeLoopbackPort();
    struct Case {
        Json body;
        int status;
        std::string reason;
    } cases[] = {
        {{{"port", port}, {"type", "SOCKS5"}, {"links", {socks}}},
         400,
         compositionMessage(CompositionError::MainPort, port)},
        {{{"port", p}, {"type", "SOCKS5"}, {"links", Json::array()}},
         400,
         compositionMessage(CompositionError::NoLinks, p)},
        {{{"port", p}, {"type", "SOCKS5"}, {"links", {http, socks}}},
         400,
         compositionMessage(CompositionError::HttpNotLast, p)},
        {{{"port", p}, {"type", "HTTP"}, {"links", {socks}}},
         400,
         compositionMessage(CompositionError::LastTypeMismatch, p)},
        {{{"port", p},
          {"type", "SOCKS5"},
          {"links", {{{"random", {{"types", {"SOCKS5"}}, {"colour", 1}}}}}}},
         400,
         "UNKNOWN FILTER FIELD: colour"},
    };
    for (const Case& c : cases) {
        const Answer a = call("POST", "/v1/chains", c.body.dump());
        EXPECT_EQ(a.status, c.status) << c.body.dump();
        EXPECT_EQ(error(a), c.reason) << c.body.dump();
    }
    // Refused chains and their random links are gone again.
    EXPECT_EQ(core->chains().count(), 0u);
    EXPECT_EQ(core->proxies().count(), 2u);

    // A fixed link and a random one; then the default of SOCKS5.
    Answer a =
        call("POST", "/v1/chains",
             Json{{"name", "TWO"},
                  {"port", p},
                  {"type", "SOCKS5"},
                  {"default", true},
                  {"links", {socks, {{"random", {{"types", {"SOCKS5"}}, {"faster_than", 900}}}}}}}
                 .dump());
    ASSERT_EQ(a.status, 201) << a.body;
    EXPECT_EQ(a.json["links"].size(), 2u);
    EXPECT_EQ(a.json["links"][1]["random"], true);
    EXPECT_EQ(a.json["links"][1]["filter"]["faster_than"], 900);
    const int chainId = a.json["id"];
    EXPECT_EQ(call("GET", "/v1/defaults").json["SOCKS5"], chainId);
    // A second default of the type is a question first.
    const uint16_t p2 = freeLoopbackPort();
    Json second{
        {"name", "OTHER"}, {"port", p2}, {"type", "SOCKS5"}, {"default", true}, {"links", {socks}}};
    a = call("POST", "/v1/chains", second.dump());
    EXPECT_EQ(a.status, 409);
    EXPECT_EQ(error(a),
              "ARE YOU SURE YOU WANT TO CHANGE DEFAULT SOCKS5 PROXY CHAIN? (SEND replace_default "
              "TO CONFIRM)");
    second["replace_default"] = true;
    a = call("POST", "/v1/chains", second.dump());
    ASSERT_EQ(a.status, 201) << a.body;
    EXPECT_EQ(call("GET", "/v1/defaults").json["SOCKS5"], a.json["id"]);
    // A proxy that a chain uses is neither changed nor deleted.
    a = call("DELETE", "/v1/proxies/" + std::to_string(socks));
    EXPECT_EQ(a.status, 409);
    EXPECT_NE(error(a).find("THIS PROXY IS USED IN PROXY CHAIN(S):\n\"TWO\""), std::string::npos)
        << error(a);
    // Deleting the chain takes its random link along.
    EXPECT_EQ(call("DELETE", "/v1/chains/" + std::to_string(chainId)).status, 200);
    size_t placeholders = 0;
    for (const ProxyPtr& proxy : core->proxies().snapshot()) placeholders += proxy->isPlaceholder();
    EXPECT_EQ(placeholders, 0u);
}

TEST_F(ControlApiTest, RulesAreEditedSavedAndTestedAsThePageDoes) {
    const auto listed = [&] {
        std::vector<std::string> rules;
        const Answer a = call("GET", "/v1/rules");
        for (const Json& r : a.json["rules"]) rules.push_back(r["rule"]);
        return rules;
    };
    // Refusals in the rule editor's words, and nothing added by them.
    struct Case {
        const char* method;
        std::string target;
        std::string body;
        int status;
        std::string reason;
    } refused[] = {
        {"POST", "/v1/rules", R"({"rule":"COLOUR,red,DIRECT"})", 400, "UNKNOWN RULE KIND"},
        {"POST", "/v1/rules", R"({"rule":"DST-PORT,99999,BLOCK"})", 400, "BAD PORT"},
        {"POST", "/v1/rules", R"({"rule":"DOMAIN,example.org,SOMEWHERE"})", 400, "UNKNOWN ACTION"},
        {"POST", "/v1/rules", R"({"kind":"DOMAIN","value":"a b","action":"DIRECT"})", 400,
         "BAD DOMAIN NAME"},
        {"POST", "/v1/rules", R"({"rule":"DOMAIN,example.org,CHAIN:WORK"})", 400,
         "THERE IS NO PROXY CHAIN NAMED WORK."},
        {"POST", "/v1/rules", R"({"rule":1})", 400, "FIELD rule MUST BE A TEXT."},
        {"POST", "/v1/rules", R"({"colour":1})", 400, "UNKNOWN FIELD: colour"},
        {"PUT", "/v1/rules/1", R"({"rule":"MATCH,DIRECT"})", 404, "NO RULE 1."},
        {"DELETE", "/v1/rules/0", "", 404, "NO RULE 0."},
        {"POST", "/v1/rules/x/move", R"({"up":true})", 404, "NO RULE x."},
        {"POST", "/v1/rules/import", R"({"list":"a.example","action":"CHAIN:WORK"})", 400,
         "THERE IS NO PROXY CHAIN NAMED WORK."},
        {"GET", "/v1/rules/test?target=http://", "", 400, "NOT A URL OR HOST:PORT"},
        {"GET", "/v1/rules/test?target=a.example:80&protocol=GOPHER", "", 400, "UNKNOWN PROTOCOL"},
    };
    for (const Case& c : refused) {
        const Answer a = call(c.method, c.target, c.body);
        EXPECT_EQ(a.status, c.status) << c.target << " " << c.body;
        EXPECT_EQ(error(a), c.reason) << c.target << " " << c.body;
    }
    EXPECT_TRUE(listed().empty());

    // Both forms of a rule; the list answers with index, kind, value, action and hits.
    Answer a = call("POST", "/v1/rules", R"({"rule":"DOMAIN-SUFFIX,Example.ORG,DIRECT"})");
    ASSERT_EQ(a.status, 201) << a.body;
    EXPECT_EQ(a.json["rules"][0], (Json{{"index", 1},
                                        {"kind", "DOMAIN-SUFFIX"},
                                        {"value", "example.org"},
                                        {"action", "DIRECT"},
                                        {"hits", 0},
                                        {"rule", "DOMAIN-SUFFIX,example.org,DIRECT"}}));
    ASSERT_EQ(
        call("POST", "/v1/rules", R"({"kind":"dst-port","value":"25","action":"BLOCK"})").status,
        201);
    ASSERT_EQ(call("POST", "/v1/rules", R"({"kind":"MATCH","action":"DEFAULT"})").status, 201);
    EXPECT_EQ(listed(), (std::vector<std::string>{"DOMAIN-SUFFIX,example.org,DIRECT",
                                                  "DST-PORT,25,BLOCK", "MATCH,DEFAULT"}));

    // The test names the rule and where it goes.
    a = call("GET", "/v1/rules/test?target=https%3A%2F%2Fwww.example.org%2Fx&protocol=socks5");
    ASSERT_EQ(a.status, 200) << a.body;
    EXPECT_EQ(a.json["rule"], 1);
    EXPECT_EQ(a.json["action"], "DIRECT");
    EXPECT_EQ(a.json["text"], "RULE 1: DOMAIN-SUFFIX,example.org,DIRECT: DIRECTLY");
    a = call("GET", "/v1/rules/test?target=mail.example.net:25");
    EXPECT_EQ(a.json["rule"], 2) << a.body;
    EXPECT_EQ(a.json["action"], "BLOCK");

    // Modify, move (not past either end), delete: saved at once in rules.txt.
    EXPECT_EQ(call("PUT", "/v1/rules/2", R"({"rule":"DST-PORT,25-26,BLOCK"})").status, 200);
    EXPECT_EQ(call("POST", "/v1/rules/2/move", R"({"up":true})").status, 200);
    a = call("POST", "/v1/rules/1/move", R"({"up":true})");
    EXPECT_EQ(a.status, 400);
    EXPECT_EQ(error(a), "THE RULE IS FIRST.");
    EXPECT_EQ(error(call("POST", "/v1/rules/3/move", R"({"up":false})")), "THE RULE IS LAST.");
    EXPECT_EQ(call("DELETE", "/v1/rules/3").status, 200);
    const std::vector<std::string> expected{"DST-PORT,25-26,BLOCK",
                                            "DOMAIN-SUFFIX,example.org,DIRECT"};
    EXPECT_EQ(listed(), expected);
    EXPECT_EQ(routing::RuleFile::load(routing::rulesPath(dir.path()), sink).rules().size(), 2u);

    // A domain list: the counts of the page's message; known domains are not added twice.
    a = call("POST", "/v1/rules/import",
             Json{{"list",
                   "# ads\n||track.example^\nads.example\nads.example\n@@||ok.example^\n"
                   "0.0.0.0 hosts.example\n"},
                  {"action", "BLOCK"}}
                 .dump());
    ASSERT_EQ(a.status, 200) << a.body;
    EXPECT_EQ(a.json["added"], 3) << a.body;
    EXPECT_EQ(a.json["known"], 1) << a.body;
    EXPECT_EQ(a.json["skipped"], 1) << a.body;
    EXPECT_EQ(a.json["first_skipped"], "@@||ok.example^");
    EXPECT_EQ(listed().size(), 5u);

    // A line the program cannot read is reported and kept, never dropped by an edit.
    core->rules().load();
    {
        std::ofstream out(routing::rulesPath(dir.path()), std::ios::app);
        out << "FROBNICATE,x,DIRECT\n";
    }
    core->rules().load();
    a = call("GET", "/v1/rules");
    ASSERT_EQ(a.json["not_read"].size(), 1u) << a.body;
    EXPECT_NE(a.json["not_read"][0].get<std::string>().find("UNKNOWN RULE KIND"),
              std::string::npos);
    EXPECT_EQ(call("DELETE", "/v1/rules/1").status, 200);
    EXPECT_EQ(call("GET", "/v1/rules").json["not_read"].size(), 1u);

    // A rule naming a chain goes through it for the protocols the chain serves and is passed
    // over for the others; a rule for a protocol no chain of the name serves is refused.
    const int socks = addProxy("10.1.1.1", 1080, "SOCKS5");
    a = call(
        "POST", "/v1/chains",
        Json{{"name", "WORK"}, {"port", freeLoopbackPort()}, {"type", "SOCKS5"}, {"links", {socks}}}
            .dump());
    ASSERT_EQ(a.status, 201) << a.body;
    a = call("POST", "/v1/rules", R"({"rule":"PROTOCOL,HTTP,CHAIN:WORK"})");
    EXPECT_EQ(a.status, 400);
    EXPECT_EQ(error(a), "NO PROXY CHAIN NAMED WORK SERVES HTTP CLIENTS.");
    a = call("POST", "/v1/rules", R"({"rule":"DOMAIN,work.example,CHAIN:WORK"})");
    ASSERT_EQ(a.status, 201) << a.body;
    const size_t workRule = a.json["rules"].size();
    a = call("GET", "/v1/rules/test?target=work.example:443&protocol=SOCKS5");
    EXPECT_EQ(a.json["rule"], workRule) << a.body;
    EXPECT_EQ(a.json["action"], "CHAIN");
    EXPECT_EQ(a.json["chain"]["name"], "WORK");
    a = call("GET", "/v1/rules/test?target=work.example:443&protocol=HTTP");
    EXPECT_TRUE(a.json["rule"].is_null()) << a.body;
    EXPECT_EQ(a.json["action"], "DEFAULT");
}

TEST_F(ControlApiTest, ImportListFilterSortPageAndExport) {
    Answer a = call("POST", "/v1/proxies/import",
                    "10.0.0.3:8080\r\n10.0.0.1:1080 some text\n10.0.0.2:3128\n10.0.0.1:1080\n");
    ASSERT_EQ(a.status, 200) << a.body;
    EXPECT_EQ(a.json["added"], 3);  // the repeated one is a duplicate
    a = call("GET", "/v1/proxies?sort=ip&limit=2");
    ASSERT_EQ(a.status, 200);
    EXPECT_EQ(a.json["total"], 3);
    ASSERT_EQ(a.json["proxies"].size(), 2u);
    EXPECT_EQ(a.json["proxies"][0]["host"], "10.0.0.1");
    EXPECT_EQ(a.json["proxies"][1]["host"], "10.0.0.2");
    a = call("GET", "/v1/proxies?sort=port&order=desc&offset=1");
    EXPECT_EQ(a.json["proxies"][0]["port"], 3128);
    a = call("GET", "/v1/proxies?search=0.0.3");
    ASSERT_EQ(a.json["proxies"].size(), 1u);
    EXPECT_EQ(a.json["proxies"][0]["port"], 8080);
    a = call("GET", "/v1/proxies/export?fields=0;1&ipport=1");
    EXPECT_EQ(a.body, "10.0.0.3:8080\n10.0.0.1:1080\n10.0.0.2:3128\n");
    // The import is an UPDATE event, as the page's is.
    a = call("GET", "/v1/events?type=UPDATE&search=IMPORTED");
    ASSERT_EQ(a.json["events"].size(), 1u);
    EXPECT_EQ(a.json["events"][0]["description"], "IMPORTED 3 PROXIE(S).");
    EXPECT_EQ(call("DELETE", "/v1/events?type=UPDATE").status, 200);
    EXPECT_EQ(call("GET", "/v1/events?type=UPDATE").json["total"], 0);
}

TEST_F(ControlApiTest, SchedulerFinderAndIdentityKeepThePagesRules) {
    struct Case {
        std::string body;
        int status;
        std::string reason;
    } cases[] = {
        {R"({"update": {"on": true, "days": 0}})", 400,
         "PLEASE SELECT DAYS OF WEEK FOR PROXY LIST UPDATE."},
        {R"({"check": {"on": true, "days": 0}})", 400,
         "PLEASE SELECT DAYS OF WEEK FOR PROXY LIST CHECKING."},
        {R"({"update": {"mode": "every", "hours": 0, "minutes": 9}})", 400,
         "MINIMUM INTERVAL FOR PROXY LIST UPDATING IS 10 MINUTES."},
        {R"({"check": {"mode": "every", "hours": 0, "minutes": 9}})", 400,
         "MINIMUM INTERVAL FOR PROXY LIST CHECKING IS 10 MINUTES."},
        {R"({"update": {"mode": "sometimes"}})", 400, "MODE MUST BE at OR every."},
        {R"({"update": {"colour": 1}})", 400, "UNKNOWN FIELD: colour"},
    };
    for (const Case& c : cases) {
        const Answer a = call("PUT", "/v1/scheduler", c.body);
        EXPECT_EQ(a.status, c.status) << c.body;
        EXPECT_EQ(error(a), c.reason) << c.body;
    }
    EXPECT_EQ(core->settings().autoUpdate.load(), 0);  // nothing of the refused ones stayed
    Answer a =
        call("PUT", "/v1/scheduler",
             R"({"update": {"on": true, "mode": "every", "hours": 1, "minutes": 75, "days": 3}})");
    ASSERT_EQ(a.status, 200) << a.body;
    EXPECT_EQ(a.json["update"]["minutes"], 59);  // the minutes edit's correction
    EXPECT_EQ(core->settings().updateTime.load(), (1u << 16) | 59u);

    // The finder: no source in use is the page's warning; a source added is listed.
    a = call("POST", "/v1/finder/update");
    EXPECT_EQ(a.status, 409);
    EXPECT_TRUE(error(a) == kNoSourcesText || error(a) == kNoSourceInUseText) << error(a);
    a = call("POST", "/v1/finder/sources",
             R"({"url": "http://127.0.0.1:9/list.txt", "use": false})");
    ASSERT_EQ(a.status, 201) << a.body;
    a = call("POST", "/v1/finder/update");
    EXPECT_EQ(error(a), kNoSourceInUseText);
    a = call("GET", "/v1/finder/sources");
    ASSERT_FALSE(a.json["sources"].empty());
    EXPECT_EQ(a.json["sources"].back()["url"], "http://127.0.0.1:9/list.txt");
    EXPECT_EQ(call("DELETE", "/v1/finder/sources/999").status, 404);

    // Browser identity: the User-Agent is composed again, as the identity page does.
    a = call(
        "PUT", "/v1/browser/identity",
        R"({"change_browser_identity": true, "system_name": "LINUX", "browser_name": "OPERA 10.6"})");
    ASSERT_EQ(a.status, 200) << a.body;
    EXPECT_EQ(a.json["user_agent"], composeUserAgent("LINUX", "OPERA 10.6", true));
    EXPECT_EQ(core->settings().effectiveUserAgent.get(),
              composeUserAgent("LINUX", "OPERA 10.6", true));
}

TEST(MainThreadQueueTest, RunsOnTheMainThreadAndDropsWhatClosingLeaves) {
    MainThreadQueue queue;
    const auto mainThread = std::this_thread::get_id();
    std::thread::id ranOn;
    auto asked = std::async(std::launch::async, [&] {
        return queue.run([&] { ranOn = std::this_thread::get_id(); }, 60s);
    });
    ASSERT_TRUE(pollUntil([&] {
        queue.runPending();
        return asked.wait_for(0s) == std::future_status::ready;
    }));
    EXPECT_TRUE(asked.get());
    EXPECT_EQ(ranOn, mainThread);
    // A task nobody takes in time never runs.
    bool late = false;
    EXPECT_FALSE(queue.run([&] { late = true; }, 10ms));
    queue.runPending();
    EXPECT_FALSE(late);
    // Closing answers the waiting callers at once and refuses new ones.
    auto waiting = std::async(std::launch::async, [&] { return queue.run([] {}, 60s); });
    std::this_thread::sleep_for(50ms);
    queue.close();
    EXPECT_FALSE(waiting.get());
    EXPECT_FALSE(queue.run([] {}, 60s));
}

TEST(ControlAccessTest, HostHeadersTokensAndFolders) {
    struct Case {
        const char* host;
        bool allowed;
    } hosts[] = {{"127.0.0.1:7000", true},
                 {"localhost:7000", true},
                 {"LOCALHOST:7000", true},
                 {"[::1]:7000", true},
                 {"127.0.0.1", true},
                 {"127.0.0.1:7001", false},
                 {"evil.example:7000", false},
                 {"127.0.0.1.evil.example:7000", false},
                 {"", false}};
    for (const Case& c : hosts) EXPECT_EQ(loopbackHost(c.host, 7000), c.allowed) << c.host;
    // Bound beyond the loopback on purpose, an address typed by the user passes too; a name
    // never does (another site can rebind its own name to this address).
    const Case beyond[] = {{"localhost:7000", true},
                           {"192.168.1.20:7000", true},
                           {"[fd00::20]:7000", true},
                           {"192.168.1.20:7001", false},
                           {"192.168.1.20", false},
                           {"nas.example:7000", false},
                           {"192.168.1.20.evil.example:7000", false}};
    for (const Case& c : beyond) EXPECT_EQ(allowedHost(c.host, 7000, true), c.allowed) << c.host;
    EXPECT_FALSE(allowedHost("192.168.1.20:7000", 7000, false));
    // A browser's Origin must be the page's own host.
    EXPECT_TRUE(sameOrigin("", "127.0.0.1:7000"));
    EXPECT_TRUE(sameOrigin("http://127.0.0.1:7000", "127.0.0.1:7000"));
    EXPECT_TRUE(sameOrigin("http://LOCALHOST:7000", "localhost:7000"));
    EXPECT_FALSE(sameOrigin("http://evil.example", "127.0.0.1:7000"));
    EXPECT_FALSE(sameOrigin("http://localhost:7000", "127.0.0.1:7000"));
    EXPECT_FALSE(sameOrigin("null", "127.0.0.1:7000"));
    EXPECT_TRUE(sameSecret("abc", "abc"));
    EXPECT_FALSE(sameSecret("abc", "abd"));
    EXPECT_FALSE(sameSecret("abc", "abcd"));
    EXPECT_FALSE(sameSecret("", "a"));

    TempDir dir;
    std::string error;
    const std::string folder = dir.file("run");
    ASSERT_TRUE(prepareControlDirectory(folder, error)) << error;
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ::chmod(folder.c_str(), 0755);
    ASSERT_TRUE(prepareControlDirectory(folder, error));
    ::stat(folder.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A symbolic link is no folder of ours.
    ::symlink(folder.c_str(), dir.file("link").c_str());
    EXPECT_FALSE(prepareControlDirectory(dir.file("link"), error));

    // The token is made once, private, and read back the same.
    const std::string path = dir.file("config/control.token");
    const std::string token = loadOrCreateToken(path, error);
    ASSERT_EQ(token.size(), 64u) << error;
    ::stat(path.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(loadOrCreateToken(path, error), token);
}

// The dashboard's files: plain names of the shipped folder and nothing else; the shipped pages
// load no inline script, which the policy would refuse.
TEST(DashboardFilesTest, OnlyShippedFilesWithPlainNamesAreServed) {
    TempDir dir;
    auto writeText = [](const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    };
    writeText(dir.file("index.html"), "<!doctype html>");
    writeText(dir.file("app.js"), "export {};");
    writeText(dir.file(".hidden.js"), "secret");
    writeText(dir.file("notes.txt"), "text");
    std::filesystem::create_directories(dir.file("sub"));
    writeText(dir.file("sub/x.js"), "nested");
    struct Case {
        const char* path;
        const char* type;  // null: refused
    } cases[] = {
        {"/", "text/html; charset=utf-8"},
        {"/index.html", "text/html; charset=utf-8"},
        {"/app.js", "text/javascript; charset=utf-8"},
        {"/missing.js", nullptr},
        {"/.hidden.js", nullptr},
        {"/notes.txt", nullptr},
        {"/sub/x.js", nullptr},
        {"/../index.html", nullptr},
        {"/..%2findex.html", nullptr},
        {"/app.js.", nullptr},
        {"app.js", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        const auto file = dashboardFile(dir.path(), c.path);
        ASSERT_EQ(file.has_value(), c.type != nullptr) << c.path;
        if (file) {
            EXPECT_EQ(file->contentType, c.type) << c.path;
        }
    }
    EXPECT_EQ(dashboardFile(dir.path(), "/app.js")->body, "export {};");

    const std::string shipped = std::string(ORQ_SOURCE_RESOURCES) + "/dashboard";
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(shipped)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(dashboardFile(shipped, "/" + name).has_value()) << name;
        ++count;
        if (entry.path().extension() == ".html") {
            const std::string text = readFile(entry.path().string());
            for (size_t at = text.find("<script"); at != std::string::npos;
                 at = text.find("<script", at + 1))
                EXPECT_NE(text.substr(at, text.find('>', at) - at).find(" src="), std::string::npos)
                    << name << " has an inline script";
            EXPECT_FALSE(std::regex_search(text, std::regex(R"(\s(style|on[a-z]+)\s*=)")))
                << name << " has an inline style or event attribute";
        }
    }
    EXPECT_GT(count, 0u);
    bool hasPolicy = false;
    for (const auto& [name, value] : dashboardHeaders())
        if (name == "Content-Security-Policy") {
            hasPolicy = true;
            EXPECT_NE(value.find("script-src 'self'"), std::string::npos);
            EXPECT_EQ(value.find("unsafe"), std::string::npos);
        }
    EXPECT_TRUE(hasPolicy);
}

}  // namespace
