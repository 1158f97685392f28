// The client side of a request through the built orvandelquistram-agent (direct mode), with
// clients nobody here wrote (curl, wget, ncat, socat, proxychains4) and with hand-made byte
// sequences: half-closes passed on, messages split or followed by data at once, CONNECT
// headers and proxy credentials kept out of what leaves, SOCKS5 commands checked, failures
// told in the client's protocol, filtered pages sent as soon as they are complete.

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

#include "AgentProcess.h"
#include "E2eHarness.h"
#include "RawSocks.h"

using namespace orq;
using namespace orq::test;

namespace {

std::string socks4Request(uint16_t port) {
    return bytes({4, 1}) + port16(port) + bytes({127, 0, 0, 1}) + "me" + bytes({0});
}

std::string connectRequest(uint16_t port) {
    return "CONNECT 127.0.0.1:" + std::to_string(port) +
           " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
}

// The body of an HTTP response, after its blank line.
std::string bodyOf(const std::string& response) {
    const size_t end = response.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : response.substr(end + 4);
}

// Runs a shell command line (for clients that read their standard input).
int runShell(const std::string& line, std::string& output) {
    return runCommand({"sh", "-c", line}, output, 40s);
}

// An origin that answers "/page" with an HTML page framed by Content-Length and then keeps the
// connection open, as a server keeping connections alive does; it records each request head.
class KeepAliveOrigin {
public:
    explicit KeepAliveOrigin(std::string response) : m_response(std::move(response)) {}
    uint16_t port() const { return m_listener.port(); }
    std::string lastRequest() {
        std::lock_guard lock(m_mutex);
        return m_lastRequest;
    }

private:
    void serve(int fd) {
        std::string head;
        if (!m_listener.readHead(fd, head)) return;
        char buf[4096];
        {
            std::lock_guard lock(m_mutex);
            m_lastRequest = head;
        }
        sendAll(fd, m_response);
        // Open until the peer closes or the test ends.
        while (m_listener.waitReadable(fd, 60000) && ::recv(fd, buf, sizeof buf, 0) > 0) {
        }
    }

    std::string m_response;
    std::mutex m_mutex;
    std::string m_lastRequest;
    LoopbackListener m_listener{[this](int fd) { serve(fd); }};
};

// An origin that says hello, half-closes, and records what it receives after that.
class HalfClosingOrigin {
public:
    uint16_t port() const { return m_listener.port(); }
    std::string received() {
        std::lock_guard lock(m_mutex);
        return m_received;
    }

private:
    void serve(int fd) {
        sendAll(fd, "hello");
        ::shutdown(fd, SHUT_WR);
        const std::string in = readAll(fd, 10s);
        std::lock_guard lock(m_mutex);
        m_received = in;
    }

    std::mutex m_mutex;
    std::string m_received;
    LoopbackListener m_listener{[this](int fd) { serve(fd); }};
};

class ClientSideE2e : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_agent.start()) << m_agent.output(); }

    // Connects to the agent and does the protocol's handshake for the origin (the reply
    // checked); -1 on failure.
    int tunnel(const std::string& protocol, uint16_t port) {
        const int fd = connectLoopback(m_agent.port);
        if (fd < 0) return -1;
        std::string expected;
        if (protocol == "socks5") {
            sendAll(fd, bytes({5, 1, 0}) + socks5Request(port));
            expected = bytes({5, 0, 5, 0, 0, 1, 127, 0, 0, 1}) + port16(port);
        } else if (protocol == "socks4") {
            sendAll(fd, socks4Request(port));
            expected = bytes({0, 0x5A}) + port16(port) + bytes({127, 0, 0, 1});
        } else {
            sendAll(fd, connectRequest(port));
            expected = "HTTP/1.1 200 Connection established\r\n\r\n";
        }
        const std::string reply = readExactly(fd, expected.size());
        EXPECT_EQ(reply, expected) << protocol;
        if (reply != expected) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    std::string proxyUrl() const { return "http://" + m_agent.proxy(); }
    std::string originUrl(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_origin.port()) + path;
    }

    std::vector<LogEvent> stopAndEvents() {
        EXPECT_EQ(m_agent.stop(), 0);
        return m_agent.savedEvents();
    }

    OriginServer m_origin;
    AgentProcess m_agent{[](Settings& s) { s.chainTimeout = 5; }};
};

const std::string kBigPath = "/bytes/8388608";

TEST_F(ClientSideE2e, ClientHalfCloseKeepsTheAnswerComing) {
    const std::string big = OriginServer::patternBytes(8388608);
    for (const std::string protocol : {"socks5", "socks4", "connect"}) {
        const int fd = tunnel(protocol, m_origin.port());
        ASSERT_GE(fd, 0) << protocol;
        sendAll(fd, "GET " + kBigPath + " HTTP/1.0\r\n\r\n");
        ::shutdown(fd, SHUT_WR);
        const std::string response = readAll(fd, 30s);
        ::close(fd);
        EXPECT_TRUE(bodyOf(response) == big) << protocol << ": " << response.size() << " bytes";
    }
    // The same with ncat, whose standard input ends right after the request.
    TempDir dir;
    std::ofstream(dir.file("request")) << "GET /bytes/100000 HTTP/1.0\r\n\r\n";
    for (const std::string type : {"socks5", "socks4", "http"}) {
        std::string out;
        runShell("ncat --proxy " + m_agent.proxy() + " --proxy-type " + type + " 127.0.0.1 " +
                     std::to_string(m_origin.port()) + " < " + dir.file("request"),
                 out);
        EXPECT_TRUE(bodyOf(out) == OriginServer::patternBytes(100000))
            << type << ": " << out.size() << " bytes";
    }
    const auto events = stopAndEvents();
    EXPECT_EQ(countEvents(events, kEventError, ""), 0u);
    EXPECT_EQ(countEvents(events, kEventRequest, ""), 6u);
}

TEST_F(ClientSideE2e, UpstreamHalfCloseKeepsTheClientsBytesGoing) {
    HalfClosingOrigin origin;
    const int fd = tunnel("socks5", origin.port());
    ASSERT_GE(fd, 0);
    EXPECT_EQ(readAll(fd, 10s), "hello");
    sendAll(fd, "after the half-close");
    ::shutdown(fd, SHUT_WR);
    EXPECT_TRUE(closedByPeer(fd, 10s));
    ::close(fd);
    EXPECT_TRUE(pollUntil([&] { return origin.received() == "after the half-close"; }))
        << origin.received();
}

TEST_F(ClientSideE2e, SplitAndOptimisticMessagesAreReadWhole) {
    const uint16_t port = m_origin.port();
    const std::string get = "GET /bytes/5000 HTTP/1.0\r\n\r\n";
    const std::string body = OriginServer::patternBytes(5000);
    struct Case {
        const char* name;
        std::vector<std::string> writes;  // each read by the agent before the next is sent
        size_t replyBytes;                // the agent's own reply in front of the response
    };
    const std::string httpGet = "GET " + originUrl("/bytes/5000") + " HTTP/1.0\r\n\r\n";
    const std::vector<Case> cases = {
        {"socks5 greeting, request and data in one write",
         {bytes({5, 1, 0}) + socks5Request(port) + get},
         12},
        {"socks4 request and data in one write", {socks4Request(port) + get}, 8},
        {"connect request and data in one write", {connectRequest(port) + get}, 39},
        {"http request split after two bytes", {httpGet.substr(0, 2), httpGet.substr(2)}, 0},
        {"socks5 greeting split after its first byte",
         {bytes({5}), bytes({1, 0}), socks5Request(port) + get},
         12},
        {"socks5 request split after its address type",
         {bytes({5, 1, 0}), bytes({5, 1, 0, 1}), bytes({127, 0, 0, 1}) + port16(port) + get},
         12},
        {"socks5 name length sent before the name",
         {bytes({5, 1, 0}), bytes({5, 1, 0, 3, 9}), "127.0.0.1" + port16(port) + get},
         12},
        {"socks5 login split inside the password",
         {bytes({5, 1, 2}), bytes({1, 2, 'm', 'e', 4, 'p', 'a'}), "ss" + socks5Request(port) + get},
         14},
        {"socks4 user id sent on its own",
         {socks4Request(port).substr(0, 8), "me", bytes({0}) + get},
         8},
        {"connect line and headers sent apart",
         {"CONNECT 127.0.0.1:" + std::to_string(port) + " HTTP/1.1\r\n", "Host: x\r\n\r\n" + get},
         39},
    };
    for (const auto& c : cases) {
        const int fd = connectLoopback(m_agent.port);
        ASSERT_GE(fd, 0);
        setNoDelay(fd);
        for (size_t i = 0; i < c.writes.size(); ++i) {
            if (i > 0) {
                ASSERT_TRUE(readByPeer(fd)) << c.name << ": write " << i;
            }
            sendAll(fd, c.writes[i]);
        }
        const std::string out = readAll(fd, 15s);
        ::close(fd);
        EXPECT_TRUE(out.size() > c.replyBytes && bodyOf(out.substr(c.replyBytes)) == body)
            << c.name << ": " << testing::PrintToString(out.substr(0, 80));
    }
    EXPECT_EQ(countEvents(stopAndEvents(), kEventError, ""), 0u);
}

TEST_F(ClientSideE2e, ConnectHeadersAndCredentialsStayWithTheAgent) {
    const std::string get = "GET /bytes/10 HTTP/1.0\r\n\r\n";
    // Headers sent late, and a head of 70 KB.
    const std::vector<std::vector<std::string>> heads = {
        {"CONNECT 127.0.0.1:" + std::to_string(m_origin.port()) + " HTTP/1.1\r\n",
         "Host: 127.0.0.1\r\nProxy-Authorization: Basic YWxpY2U6UzNjcmV0\r\n\r\n" + get},
        {"CONNECT 127.0.0.1:" + std::to_string(m_origin.port()) +
         " HTTP/1.1\r\nProxy-Authorization: Basic YWxpY2U6UzNjcmV0\r\nX-Pad: " +
         std::string(70000, 'p') + "\r\n\r\n" + get}};
    for (const auto& writes : heads) {
        const int fd = connectLoopback(m_agent.port);
        ASSERT_GE(fd, 0);
        setNoDelay(fd);
        for (size_t i = 0; i < writes.size(); ++i) {
            if (i > 0) {
                ASSERT_TRUE(readByPeer(fd)) << "write " << i;
            }
            sendAll(fd, writes[i]);
        }
        const std::string out = readAll(fd, 15s);
        ::close(fd);
        EXPECT_EQ(out.rfind("HTTP/1.1 200 Connection established\r\n\r\nHTTP/1.1 200 OK", 0), 0u)
            << out.substr(0, 80);
        EXPECT_EQ(m_origin.lastRequest(), get);
    }

    // Credentials in the proxy address reach no website.
    std::string out;
    runCommand({"curl", "-s", "-m", "20", "-x", "http://alice:S3cret@" + m_agent.proxy(),
                "--proxy-basic", originUrl("/bytes/10")},
               out);
    EXPECT_EQ(out, OriginServer::patternBytes(10));
    EXPECT_EQ(m_origin.lastRequest().find("Proxy-Authorization"), std::string::npos)
        << m_origin.lastRequest();
    EXPECT_NE(m_origin.lastRequest().find("GET /bytes/10 HTTP/1.1\r\n"), std::string::npos);
    TempDir dir;
    runCommand({"wget", "-q", "-O", dir.file("page"), "-e", "use_proxy=yes", "-e",
                "http_proxy=http://alice:S3cret@" + m_agent.proxy(), originUrl("/bytes/20")},
               out);
    EXPECT_EQ(readFile(dir.file("page")), OriginServer::patternBytes(20));
    EXPECT_EQ(m_origin.lastRequest().find("Proxy-Authorization"), std::string::npos)
        << m_origin.lastRequest();
}

TEST_F(ClientSideE2e, ConnectReplySuitsSocatAndProxychains) {
    TempDir dir;
    std::ofstream(dir.file("request")) << "GET /bytes/3000 HTTP/1.0\r\n\r\n";
    std::string out;
    runShell("socat -T 20 - PROXY:127.0.0.1:127.0.0.1:" + std::to_string(m_origin.port()) +
                 ",proxyport=" + std::to_string(m_agent.port) + " < " + dir.file("request"),
             out);
    EXPECT_TRUE(bodyOf(out) == OriginServer::patternBytes(3000)) << out.substr(0, 200);
    for (const std::string type : {"http", "socks4", "socks5"}) {
        std::ofstream(dir.file("proxychains.conf"))
            << "strict_chain\ntcp_read_time_out 15000\ntcp_connect_time_out 8000\n[ProxyList]\n"
            << type << " 127.0.0.1 " << m_agent.port << "\n";
        runCommand({"proxychains4", "-q", "-f", dir.file("proxychains.conf"), "curl", "-s", "-m",
                    "20", originUrl("/bytes/4000")},
                   out);
        EXPECT_TRUE(out == OriginServer::patternBytes(4000)) << type << ": " << out.substr(0, 200);
    }
    const auto events = stopAndEvents();
    EXPECT_EQ(countEvents(events, kEventError, ""), 0u);
    // Every one of them went through the agent.
    EXPECT_EQ(countEvents(events, kEventRequest, ""), 4u);
}

TEST_F(ClientSideE2e, Socks5ServesOnlyConnectForPlausibleNames) {
    const uint16_t port = m_origin.port();
    const std::string name = "localhost" + bytes({0}) + "evil";
    struct Case {
        const char* name;
        std::string request;
        int replyCode;
    };
    const std::vector<Case> cases = {
        {"bind", socks5Request(port, 2), 7},
        {"udp associate", socks5Request(port, 3), 7},
        {"command 0", socks5Request(port, 0), 7},
        {"command 255", socks5Request(port, 255), 7},
        {"version 4", bytes({4, 1, 0, 1, 127, 0, 0, 1}) + port16(port), 1},
        {"name with a zero byte",
         bytes({5, 1, 0, 3, static_cast<int>(name.size())}) + name + port16(port), 1},
    };
    for (const auto& c : cases) {
        const int fd = connectLoopback(m_agent.port);
        ASSERT_GE(fd, 0);
        sendAll(fd, bytes({5, 1, 0}));
        EXPECT_EQ(readExactly(fd, 2), bytes({5, 0})) << c.name;
        sendAll(fd, c.request);
        const std::string reply = readAll(fd, 10s);
        ::close(fd);
        ASSERT_EQ(reply.size(), 10u) << c.name;
        EXPECT_EQ(reply[0], 5) << c.name;
        EXPECT_EQ(reply[1], c.replyCode) << c.name;
    }
    const auto events = stopAndEvents();
    EXPECT_EQ(countEvents(events, kEventError, "error: UNABLE TO RESOLVE TARGET."), cases.size());
    EXPECT_EQ(countEvents(events, kEventRequest, ""), 0u);
}

TEST_F(ClientSideE2e, FailuresAreToldInTheClientsProtocol) {
    const DeadPort refusing;
    const uint16_t dead = refusing.port();
    const std::string deadUrl = "http://127.0.0.1:" + std::to_string(dead) + "/";
    // HTTP: a 502 whose body is the event's text.
    TempDir dir;
    std::string out;
    runCommand({"curl", "-s", "-m", "20", "-o", dir.file("body"), "-w", "%{http_code}", "-x",
                proxyUrl(), deadUrl},
               out);
    EXPECT_EQ(out, "502");
    EXPECT_EQ(readFile(dir.file("body")), "UNABLE TO INITIALIZE TUNNEL.\r\n");
    // CONNECT: curl reports the proxy's 502.
    runCommand({"curl", "-s", "-m", "20", "-o", "/dev/null", "-w", "%{http_connect}", "-p", "-x",
                proxyUrl(), deadUrl},
               out);
    EXPECT_EQ(out, "502");

    struct Case {
        const char* name;
        std::vector<std::string> writes;
        std::string replyStart;
    };
    const std::string unresolvable = "no-such-host.invalid";
    const std::vector<Case> cases = {
        {"socks5 refused", {bytes({5, 1, 0}), socks5Request(dead)}, bytes({5, 0, 5, 5})},
        {"socks5 unresolvable",
         {bytes({5, 1, 0}),
          bytes({5, 1, 0, 3, static_cast<int>(unresolvable.size())}) + unresolvable + port16(80)},
         bytes({5, 0, 5, 4})},
        {"socks4 refused", {socks4Request(dead)}, bytes({0, 0x5B})},
        {"socks4 bind", {bytes({4, 2, 0, 80, 127, 0, 0, 1, 0})}, bytes({0, 0x5B})},
        {"socks5 without a usable method", {bytes({5, 1, 1})}, bytes({5, 0xFF})},
        {"request line too long",
         {"GET http://127.0.0.1/" + std::string(300 * 1024, 'a') + " HTTP/1.1\r\n\r\n"},
         "HTTP/1.1 414 "},
        {"headers too long",
         {"GET http://127.0.0.1/ HTTP/1.1\r\nX-Pad: " + std::string(300 * 1024, 'a') + "\r\n\r\n"},
         "HTTP/1.1 431 "},
    };
    for (const auto& c : cases) {
        const int fd = connectLoopback(m_agent.port);
        ASSERT_GE(fd, 0);
        for (const auto& w : c.writes) sendAll(fd, w);
        const std::string reply = readAll(fd, 15s);
        ::close(fd);
        EXPECT_EQ(reply.substr(0, c.replyStart.size()), c.replyStart)
            << c.name << ": " << testing::PrintToString(reply.substr(0, 40));
    }
    // curl's own view of a refused SOCKS5 connection names the reply code.
    TempDir errors;
    runCommand(
        {"sh", "-c",
         "curl -sS -m 20 --socks5 " + m_agent.proxy() + " " + deadUrl + " 2>" + errors.file("err")},
        out);
    EXPECT_NE(readFile(errors.file("err")).find("(5)"), std::string::npos)
        << readFile(errors.file("err"));

    const auto events = stopAndEvents();
    EXPECT_EQ(countEvents(events, kEventError, "error: UNABLE TO INITIALIZE TUNNEL."), 5u);
    EXPECT_EQ(countEvents(events, kEventError, "error: UNABLE TO RESOLVE TARGET."), 1u);
    EXPECT_EQ(countEvents(events, kEventError, "error: UNABLE TO RESOLVE PROTOCOL."), 2u);
    EXPECT_EQ(countEvents(events, kEventError, "error: UNABLE TO RECEIVE REQUEST."), 2u);
}

TEST(ClientSideFilterE2e, FilteredPageArrivesWhileTheServerKeepsTheConnection) {
    const std::string page = "<html><p>A</p><script>x()</script><p>B</p></html>";
    KeepAliveOrigin origin("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                           std::to_string(page.size()) + "\r\nConnection: keep-alive\r\n\r\n" +
                           page);
    for (const bool applets : {false, true}) {
        AgentProcess agent([&](Settings& s) {
            s.chainTimeout = 5;
            (applets ? s.blockApplets : s.blockScripts) = 1;
        });
        ASSERT_TRUE(agent.start()) << agent.output();
        std::string out;
        // The server never closes: the page must come by its framing, well within the bound.
        const int code = runCommand({"curl", "-s", "-m", "8", "-H", "Connection: keep-alive", "-x",
                                     "http://" + agent.proxy(),
                                     "http://127.0.0.1:" + std::to_string(origin.port()) + "/page"},
                                    out);
        EXPECT_EQ(code, 0) << out;
        EXPECT_EQ(out, applets ? page : "<html><p>A</p><p>B</p></html>");
        const std::string request = origin.lastRequest();
        const size_t first = request.find("\r\nConnection: ");
        EXPECT_EQ(request.substr(first, 21), "\r\nConnection: close\r\n") << request;
        EXPECT_EQ(request.find("\r\nConnection: ", first + 1), std::string::npos) << request;
        EXPECT_EQ(agent.stop(), 0);
    }
}

}  // namespace
