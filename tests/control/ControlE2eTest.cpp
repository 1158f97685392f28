// What a user without a display does, through orvandelquistram-ctl and the control socket of
// a real agent: import a list, check it against the checker server, build a two-hop chain of
// real peers, make it the SOCKS5 default with rotation, fetch through it with curl, follow the
// events, change the port; and another user's account cannot reach the socket.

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

class ControlE2eTest : public testing::Test {
protected:
    ControlE2eTest() {
        ::mkdir(runtime.path().c_str(), 0700);
        Settings s;
        s.installDir = data.path();
        s.applyDefaults();
        s.listenPort = port;
        // The check's verdict is what the test reads; a proxy added is checked on request.
        s.checkProxiesAutomatically = 0;
        s.checkChainsAutomatically = 0;
        s.startWithSystem = 0;
        s.checkTimeout = 10;
        CollectingSink sink;
        s.save(sink);
    }
    ~ControlE2eTest() override {
        if (agent.running()) agent.stop();
    }

    std::map<std::string, std::string> environment() const {
        return {{"ORVANDELQUISTRAM_HOME", data.path()},
                {"XDG_RUNTIME_DIR", runtime.path()},
                {"XDG_CONFIG_HOME", config.path()}};
    }
    std::string socketPath() const { return runtime.path() + "/orvandelquistram/control.sock"; }

    bool startAgent() {
        agent.start({ORQ_AGENT_BINARY}, environment(), data.file("agent.out"));
        return pollUntil(
                   [&] {
                       return !agent.running() ||
                              (portListening(port) && ::access(socketPath().c_str(), F_OK) == 0);
                   },
                   20s) &&
               agent.running();
    }

    // Runs the client to its end; its exit code, standard output in `out`.
    int ctl(std::vector<std::string> args, std::string& out, const std::string& input = {},
            std::vector<std::string> prefix = {}) {
        std::vector<std::string> argv = prefix;
        argv.push_back(ORQ_CTL_BINARY);
        argv.push_back("--socket");
        argv.push_back(socketPath());
        argv.insert(argv.end(), args.begin(), args.end());
        if (!input.empty()) {
            writeText(scratch.file("input"), input);
            // "-" reads standard input; the harness gives /dev/null, so the file is named.
            for (std::string& a : argv)
                if (a == "-") a = scratch.file("input");
        }
        ChildProcess p(argv, environment(), scratch.file("ctl.out"));
        const int code = p.waitExit(120s);
        out = readFile(scratch.file("ctl.out"));
        return code;
    }
    Json ctlJson(std::vector<std::string> args) {
        args.insert(args.begin(), "--json");
        std::string out;
        EXPECT_EQ(ctl(args, out), 0) << out;
        Json j = Json::parse(out, nullptr, false);
        return j.is_discarded() ? Json() : j;
    }

    TempDir data, scratch, config;
    TempDir runtime;
    uint16_t port = freeLoopbackPort();
    ChildProcess agent;
};

TEST_F(ControlE2eTest, AHeadlessUserDrivesTheAgentFromTheCommandLine) {
    CheckerScriptServer checker;
    Danted danted;
    Microsocks microsocks;
    OriginServer origin;
    ASSERT_TRUE(startAgent()) << readFile(data.file("agent.out"));

    std::string out;
    // The socket is this user's alone.
    struct stat st {};
    ASSERT_EQ(::stat(socketPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((runtime.path() + "/orvandelquistram").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Events followed from here on.
    ChildProcess follower(
        {ORQ_CTL_BINARY, "--socket", socketPath(), "events", "--follow", "--type", "REQUEST"},
        environment(), scratch.file("follow.out"));

    // Import a list holding both peers (and a dead one), then check it against the checker.
    DeadPort dead;
    const std::string list = "127.0.0.1:" + std::to_string(danted.port()) +
                             "\n127.0.0.1:" + std::to_string(microsocks.port()) +
                             "\n127.0.0.1:" + std::to_string(dead.port()) + "\n";
    ASSERT_EQ(ctl({"proxies", "import", "-"}, out, list), 0) << out;
    EXPECT_NE(out.find("IMPORTED 3 PROXIE(S)."), std::string::npos) << out;
    ASSERT_EQ(
        ctl({"settings", "set", "use_checker_script=on", "checker_script_url=" + checker.url()},
            out),
        0)
        << out;
    ASSERT_EQ(ctl({"proxies", "check", "--wait"}, out), 0) << out;
    Json proxies = ctlJson({"proxies", "list", "--sort", "port"});
    int dantedId = -1, microsocksId = -1;
    for (const Json& p : proxies["proxies"]) {
        const bool socks5 = p["types"].dump().find("SOCKS5") != std::string::npos;
        if (p["port"] == danted.port()) {
            EXPECT_EQ(p["state"], "GOOD") << p.dump();
            EXPECT_TRUE(socks5) << p.dump();
            dantedId = p["id"];
        } else if (p["port"] == microsocks.port()) {
            EXPECT_EQ(p["state"], "GOOD") << p.dump();
            EXPECT_TRUE(socks5) << p.dump();
            microsocksId = p["id"];
        } else {
            EXPECT_EQ(p["state"], "BAD") << p.dump();
        }
    }
    ASSERT_NE(dantedId, -1);
    ASSERT_NE(microsocksId, -1);

    // A two-hop chain of the peers, the SOCKS5 default, rotated every 10 requests.
    const uint16_t chainPort = freeLoopbackPort();
    ASSERT_EQ(ctl({"chains", "add", "--name", "TWO HOPS", "--port", std::to_string(chainPort),
                   "--type", "SOCKS5", "--default", "--link", std::to_string(dantedId), "--link",
                   std::to_string(microsocksId)},
                  out),
              0)
        << out;
    Json chains = ctlJson({"chains", "list"});
    ASSERT_EQ(chains["chains"].size(), 1u);
    const int chainId = chains["chains"][0]["id"];
    EXPECT_EQ(chains["chains"][0]["default"], true);
    ASSERT_EQ(ctl({"chains", "start", std::to_string(chainId)}, out), 0) << out;
    ASSERT_EQ(
        ctl({"chains", "rotation", "--auto", "on", "--mode", "requests", "--every", "10"}, out), 0)
        << out;
    Json rotation = ctlJson({"chains", "rotation"});
    EXPECT_EQ(rotation["auto_change_chains"], 1);
    EXPECT_EQ(rotation["change_mode"], 1);
    EXPECT_EQ(rotation["change_every_requests"], 10);
    ASSERT_TRUE(pollUntil([&] { return ctlJson({"status"})["running_chains"].size() == 1; }, 20s));

    // A fetch through the agent's port walks the chain: danted, then microsocks.
    const std::string url = "http://127.0.0.1:" + std::to_string(origin.port()) + "/bytes/3000";
    ASSERT_EQ(runCommand({"curl", "-s", "-m", "20", "--socks5", "127.0.0.1:" + std::to_string(port),
                          "-o", scratch.file("fetched"), url},
                         out),
              0);
    EXPECT_TRUE(readFile(scratch.file("fetched")) == OriginServer::patternBytes(3000));
    // The chain check shows the path hop by hop.
    ASSERT_EQ(ctl({"chains", "stop", std::to_string(chainId)}, out), 0) << out;
    ASSERT_TRUE(pollUntil([&] { return ctlJson({"status"})["running_chains"].empty(); }, 20s));
    ASSERT_EQ(ctl({"--json", "chains", "check", std::to_string(chainId), "--wait"}, out), 0) << out;
    const Json check = Json::parse(out, nullptr, false);
    ASSERT_FALSE(check.is_discarded()) << out;
    ASSERT_EQ(check["results"].size(), 1u);
    EXPECT_EQ(check["results"][0]["ok"], true) << out;
    EXPECT_EQ(check["results"][0]["hops"].size(), 2u) << out;
    EXPECT_NE(
        check["results"][0]["path"].get<std::string>().find(std::to_string(microsocks.port())),
        std::string::npos);
    // The chain keeps the check's result.
    const Json checked = ctlJson({"chains", "list"})["chains"];
    ASSERT_EQ(checked.size(), 1u);
    EXPECT_EQ(checked[0]["last_check"]["passed"], true) << checked.dump();
    EXPECT_EQ(checked[0]["last_check"]["background"], false) << checked.dump();

    // The followed stream saw the request.
    EXPECT_TRUE(pollUntil(
        [&] { return readFile(scratch.file("follow.out")).find("REQUEST") != std::string::npos; },
        20s))
        << readFile(scratch.file("follow.out"));
    follower.stop();

    // A new listen port, served at once.
    const uint16_t newPort = freeLoopbackPort();
    ASSERT_EQ(ctl({"port", std::to_string(newPort)}, out), 0) << out;
    EXPECT_TRUE(pollUntil([&] { return portListening(newPort); }, 20s));
    EXPECT_EQ(ctlJson({"status"})["listen_port"], newPort);

    // Refusals in the program's words, with exit code 1; usage errors 2.
    EXPECT_EQ(ctl({"proxies", "rm", std::to_string(dantedId)}, out), 1);
    EXPECT_NE(out.find("THIS PROXY IS USED IN PROXY CHAIN(S):"), std::string::npos) << out;
    EXPECT_EQ(ctl({"proxies", "frobnicate"}, out), 2);

    // Everything changed is saved at the end.
    ASSERT_EQ(ctl({"exit"}, out), 0) << out;
    EXPECT_EQ(agent.waitExit(60s), 0);
    Settings saved;
    saved.installDir = data.path();
    CollectingSink sink;
    ASSERT_TRUE(saved.load(sink));
    EXPECT_EQ(saved.listenPort.load(), newPort);
    EXPECT_EQ(saved.autoChangeChains.load(), 1);
    // With the agent gone, the client says so.
    EXPECT_EQ(ctl({"status"}, out), 3);
}

TEST_F(ControlE2eTest, RulesAreEditedAndTestedFromTheCommandLine) {
    ASSERT_TRUE(startAgent()) << readFile(data.file("agent.out"));
    std::string out;
    ASSERT_EQ(ctl({"rules", "add", "DOMAIN-SUFFIX,example.org,DIRECT"}, out), 0) << out;
    ASSERT_EQ(ctl({"rules", "add", "DST-PORT,25,BLOCK"}, out), 0) << out;
    // A refusal is the program's reason and the refused exit code.
    EXPECT_EQ(ctl({"rules", "add", "DOMAIN,a.example,CHAIN:NOWHERE"}, out), 1);
    EXPECT_NE(out.find("THERE IS NO PROXY CHAIN NAMED NOWHERE."), std::string::npos) << out;

    ASSERT_EQ(ctl({"rules", "list"}, out), 0) << out;
    EXPECT_NE(out.find("DOMAIN-SUFFIX"), std::string::npos) << out;
    EXPECT_NE(out.find("DST-PORT"), std::string::npos) << out;
    Json test = ctlJson({"rules", "test", "https://www.example.org/a?b=c", "--protocol", "SOCKS5"});
    EXPECT_EQ(test["rule"], 1) << test.dump();
    EXPECT_EQ(test["text"], "RULE 1: DOMAIN-SUFFIX,example.org,DIRECT: DIRECTLY");
    ASSERT_EQ(ctl({"rules", "test", "mail.example.net:25"}, out), 0) << out;
    EXPECT_NE(out.find("RULE 2: DST-PORT,25,BLOCK"), std::string::npos) << out;

    ASSERT_EQ(ctl({"rules", "rm", "1"}, out), 0) << out;
    EXPECT_EQ(ctl({"rules", "rm", "2"}, out), 1) << out;
    Json list = ctlJson({"rules", "list"});
    ASSERT_EQ(list["rules"].size(), 1u) << list.dump();
    EXPECT_EQ(list["rules"][0]["rule"], "DST-PORT,25,BLOCK");
    // Saved at once, where the agent reads its rules at the next start.
    EXPECT_EQ(readFile(data.file("rules.txt")), "DST-PORT,25,BLOCK\n");
}

TEST_F(ControlE2eTest, TheLoopbackPortWantsTheTokenAndALoopbackHost) {
    const uint16_t apiPort = freeLoopbackPort();
    writeText(data.file("options.ini"), "control_tcp_port=" + std::to_string(apiPort) + "\n");
    ASSERT_TRUE(startAgent()) << readFile(data.file("agent.out"));
    ASSERT_TRUE(pollUntil([&] { return portListening(apiPort); }, 20s))
        << readFile(data.file("agent.out"));
    const std::string tokenFile = config.path() + "/orvandelquistram/control.token";
    struct stat st {};
    ASSERT_EQ(::stat(tokenFile.c_str(), &st), 0) << tokenFile;
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::string token = readFile(tokenFile);
    while (!token.empty() && token.back() == '\n') token.pop_back();
    const std::string base = "http://127.0.0.1:" + std::to_string(apiPort);
    const std::string self = "Origin: " + base;
    const std::string bearer = "Authorization: Bearer " + token;
    struct Case {
        std::string path;
        std::vector<std::string> headers;
        const char* status;
    } cases[] = {
        {"/v1/status", {}, "401"},
        {"/v1/status", {"Authorization: Bearer wrong"}, "401"},
        {"/v1/status", {bearer}, "200"},
        {"/v1/status", {bearer, self}, "200"},
        {"/v1/status", {bearer, "Host: localhost:" + std::to_string(apiPort)}, "200"},
        // A page whose name was rebound to 127.0.0.1 sends its own name.
        {"/v1/status", {bearer, "Host: rebound.example:" + std::to_string(apiPort)}, "403"},
        // Another site's page never gets an answer, token or not.
        {"/v1/status", {bearer, "Origin: http://rebound.example"}, "403"},
        {"/v1/status", {bearer, "Sec-Fetch-Site: cross-site"}, "403"},
        // The dashboard's files need no token (the login page asks for it); nothing else is
        // served beside them.
        {"/", {}, "200"},
        {"/app.js", {self}, "200"},
        {"/", {"Host: rebound.example:" + std::to_string(apiPort)}, "403"},
        {"/../../etc/passwd", {}, "404"},
        {"/control.token", {}, "404"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {
            "curl", "-s",        "-m", "20",           "-D",          scratch.file("head"),
            "-o",   "/dev/null", "-w", "%{http_code}", "--path-as-is"};
        for (const std::string& h : c.headers) argv.insert(argv.end(), {"-H", h});
        argv.push_back(base + c.path);
        std::string out;
        runCommand(argv, out);
        EXPECT_EQ(out, c.status) << c.path << " " << (c.headers.empty() ? "" : c.headers.back());
        const std::string head = readFile(scratch.file("head"));
        // No page of another site may read an answer, frame the dashboard or run its script.
        EXPECT_EQ(head.find("Access-Control-Allow-Origin"), std::string::npos);
        EXPECT_NE(head.find("Content-Security-Policy: default-src 'none'; script-src 'self'"),
                  std::string::npos)
            << head;
        EXPECT_NE(head.find("X-Frame-Options: DENY"), std::string::npos) << head;
    }
    std::string page;
    runCommand({"curl", "-s", "-m", "20", base + "/"}, page);
    EXPECT_NE(page.find("<script type=\"module\" src=\"app.js\"></script>"), std::string::npos)
        << page;
}

// Bound elsewhere on purpose, the port is reached by its address; a name still is not.
TEST_F(ControlE2eTest, TheTcpPortBindsTheAddressOfTheOptions) {
    const uint16_t apiPort = freeLoopbackPort();
    writeText(data.file("options.ini"),
              "control_tcp_port=" + std::to_string(apiPort) + "\ncontrol_tcp_address=127.0.0.2\n");
    ASSERT_TRUE(startAgent()) << readFile(data.file("agent.out"));
    ASSERT_TRUE(pollUntil([&] { return tcpSocketOnPort(apiPort, "0A"); }, 20s))
        << readFile(data.file("agent.out"));
    std::string token = readFile(config.path() + "/orvandelquistram/control.token");
    while (!token.empty() && token.back() == '\n') token.pop_back();
    const std::string port = std::to_string(apiPort);
    auto status = [&](const std::string& host) {
        std::string code;
        runCommand({"curl", "-s", "-m", "20", "-o", "/dev/null", "-w", "%{http_code}", "-H",
                    "Authorization: Bearer " + token, "-H", "Host: " + host,
                    "http://127.0.0.2:" + port + "/v1/status"},
                   code);
        return code;
    };
    EXPECT_EQ(status("127.0.0.2:" + port), "200");
    EXPECT_EQ(status("rebound.example:" + port), "403");
    // Nothing listens on 127.0.0.1 at that port.
    EXPECT_LT(connectLoopback(apiPort), 0);
}

// Follow streams each hold a server thread: beyond a few, others are refused, so requests
// still get through; a stream that ends makes room again.
TEST_F(ControlE2eTest, EventStreamsAreBoundedAndRequestsStillServed) {
    ASSERT_TRUE(startAgent()) << readFile(data.file("agent.out"));
    auto followStatus = [&] {
        std::string code;
        runCommand({"curl", "-s", "-m", "2", "-o", "/dev/null", "-w", "%{http_code}",
                    "--unix-socket", socketPath(), "http://agent/v1/events/follow"},
                   code);
        return code;
    };
    std::vector<std::unique_ptr<ChildProcess>> followers;
    for (int i = 0; i < 4; ++i)
        followers.push_back(std::make_unique<ChildProcess>(
            std::vector<std::string>{ORQ_CTL_BINARY, "--socket", socketPath(), "events",
                                     "--follow"},
            environment(), ""));
    EXPECT_TRUE(pollUntil([&] { return followStatus() == "503"; }, 30s));
    std::string out;
    EXPECT_EQ(ctl({"status"}, out), 0) << out;
    followers.back()->stop();
    EXPECT_TRUE(pollUntil([&] { return followStatus() == "200"; }, 30s));
}

TEST_F(ControlE2eTest, AnotherUserCannotReachTheSocket) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the client as another user";
    std::string out;
    if (runCommand({"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "true"},
                   out) != 0)
        GTEST_SKIP() << "setpriv cannot change to the user nobody here";
    ASSERT_TRUE(startAgent()) << readFile(data.file("agent.out"));
    // The client itself is reachable for nobody only when the build tree is; a copy in a
    // folder everyone may read stands in for it.
    TempDir open;
    ::chmod(open.path().c_str(), 0755);
    const std::string client = open.file("orvandelquistram-ctl");
    std::filesystem::copy_file(ORQ_CTL_BINARY, client);
    ::chmod(client.c_str(), 0755);
    // Every folder above the runtime folder lets nobody pass, so only the socket's own rights
    // keep it out. Rights are only added: /tmp keeps its sticky bit and its write for all.
    for (std::string dir = runtime.path(); dir.size() > 1; dir = dir.substr(0, dir.rfind('/'))) {
        struct stat st {};
        if (::stat(dir.c_str(), &st) == 0) ::chmod(dir.c_str(), (st.st_mode & 07777) | 0755);
        if (dir.rfind('/') == 0) break;
    }
    std::vector<std::string> argv = {"setpriv",        "--reuid=nobody", "--regid=nogroup",
                                     "--clear-groups", client,           "--socket",
                                     socketPath(),     "status"};
    ChildProcess other(argv, environment(), scratch.file("other.out"));
    EXPECT_EQ(other.waitExit(60s), 3) << readFile(scratch.file("other.out"));
    // The owner still gets in.
    EXPECT_EQ(ctl({"status"}, out), 0) << out;
}

}  // namespace
