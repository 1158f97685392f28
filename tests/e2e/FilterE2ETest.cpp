// The content filter seen from real clients: curl and headless Chromium through the headless
// agent (direct mode, "BLOCK SCRIPTS" on) to an origin on loopback that answers with
// Content-Length, chunked and gzip bodies. Every response must reach the client whole and well
// framed, and every request must leave with the identity the settings choose.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>

#include "AgentProcess.h"
#include "E2eHarness.h"
#include "core/ChainStore.h"
#include "core/ProxyStore.h"

namespace fs = std::filesystem;
using namespace orq::test;

namespace {

// An origin on loopback that answers each path with canned bytes, each piece in its own send,
// and then closes: the framing of these answers is what the test is about.
class CannedOrigin {
public:
    CannedOrigin() {
        m_fd = bindLoopback(m_port);
        ::listen(m_fd, 16);
        m_stop = ::eventfd(0, EFD_CLOEXEC);
    }
    ~CannedOrigin() {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t r = ::write(m_stop, &one, sizeof one);
        if (m_thread.joinable()) m_thread.join();
        ::close(m_fd);
        ::close(m_stop);
    }
    uint16_t port() const { return m_port; }
    void serve(const std::string& path, std::vector<std::string> pieces) {
        m_routes[path] = std::move(pieces);
    }
    // The head of the last request received.
    std::string lastRequest() {
        std::lock_guard lock(m_mutex);
        return m_lastRequest;
    }
    // Routes are fixed from here on.
    void start() {
        m_thread = std::thread([this] { run(); });
    }

private:
    void run() {
        for (;;) {
            pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_stop, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) continue;
            if (fds[1].revents) return;
            const int c = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            handle(c);
            ::close(c);
        }
    }
    void handle(int c) {
        std::string req;
        char buf[4096];
        while (req.find("\r\n\r\n") == std::string::npos && req.size() < 65536) {
            pollfd p[2] = {{c, POLLIN, 0}, {m_stop, POLLIN, 0}};
            if (::poll(p, 2, 10000) <= 0 || p[1].revents) return;
            const ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) return;
            req.append(buf, static_cast<size_t>(n));
        }
        {
            std::lock_guard lock(m_mutex);
            m_lastRequest = req;
        }
        const size_t sp = req.find(' ');
        const size_t sp2 = sp == std::string::npos ? sp : req.find(' ', sp + 1);
        if (sp2 == std::string::npos) return;
        const auto it = m_routes.find(req.substr(sp + 1, sp2 - sp - 1));
        if (it == m_routes.end()) {
            sendAll(c, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        for (const auto& piece : it->second) sendAll(c, piece);
    }

    std::mutex m_mutex;
    std::string m_lastRequest;
    int m_fd = -1;
    int m_stop = -1;
    uint16_t m_port = 0;
    std::thread m_thread;
    std::map<std::string, std::vector<std::string>> m_routes;
};

uint32_t crc32(const std::string& s) {
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : s) {
        c ^= b;
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

void le32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// gzip with one stored deflate block: the page's text stays readable inside the compressed
// bytes, which is exactly what a byte-level filter would find and break.
std::string gzipStored(const std::string& text) {
    std::string out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
    out.push_back('\x01');  // final block, stored
    const auto len = static_cast<uint16_t>(text.size());
    out.push_back(static_cast<char>(len & 0xFF));
    out.push_back(static_cast<char>(len >> 8));
    out.push_back(static_cast<char>(~len & 0xFF));
    out.push_back(static_cast<char>((~len >> 8) & 0xFF));
    out += text;
    le32(out, crc32(text));
    le32(out, static_cast<uint32_t>(text.size()));
    return out;
}

std::string chunk(const std::string& data, const std::string& extension = "") {
    char size[32];
    std::snprintf(size, sizeof size, "%zx", data.size());
    return size + extension + "\r\n" + data + "\r\n";
}

const std::string kPage =
    "<html><body><p>A</p><SCRIPT type=\"text/javascript\">document.write('x')</script>"
    "<p>B</p><noscript>C</noscript></body></html>";
const std::string kPng("\x89PNG\r\n\x1a\n\0\0<script>", 18);
const std::string kFiltered = "<html><body><p>A</p><p>B</p>" + std::string(10, ' ') + "C" +
                              std::string(11, ' ') + "</body></html>";

class FilterE2E : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_origin = std::make_unique<CannedOrigin>();
        const std::string html = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n";
        s_origin->serve("/length", {html +
                                    "Date: Tue, 15 Dec 2026 04:00:00 GMT\r\n"
                                    "Content-Length: " +
                                    std::to_string(kPage.size()) + "\r\n\r\n" + kPage});
        // The script tag is split across chunks and across sends; a trailer follows.
        const size_t cut = kPage.find("RIPT");
        s_origin->serve("/chunked",
                        {html + "Transfer-Encoding: chunked\r\n\r\n", chunk(kPage.substr(0, cut)),
                         chunk(kPage.substr(cut, 40)), chunk(kPage.substr(cut + 40), ";ext=1"),
                         "0\r\nX-Trailer: t\r\n\r\n"});
        const std::string gz = gzipStored(kPage);
        s_origin->serve("/gzip", {html + "Content-Encoding: gzip\r\nContent-Length: " +
                                  std::to_string(gz.size()) + "\r\n\r\n" + gz});
        s_origin->serve("/image", {"HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n"
                                   "Transfer-Encoding: chunked\r\n\r\n12\r\n" +
                                   kPng + "\r\n0\r\n\r\n"});
        s_origin->serve("/echo", {"HTTP/1.1 204 No Content\r\n\r\n"});
        s_origin->serve("/cut", {html + "Content-Length: 5000\r\n\r\n" + kPage});
        s_origin->start();

        s_agent = std::make_unique<AgentProcess>([](orq::Settings& s) {
            s.agentOn = 1;
            s.runHttpServer = 1;
            s.blockScripts = 1;
            s.changeBrowserIdentity = 1;
            s.customUserAgent = 1;
            s.customUserAgentText = "Mozilla/4.0 (compatible; ORQ test)";
            s.changeReferrer = 1;
            s.referrer = "http://referrer.test/";
        });
        s_started = s_agent->start();
    }

    static void TearDownTestSuite() {
        s_agent.reset();
        s_origin.reset();
    }

    void SetUp() override {
        if (!s_started) FAIL() << "the agent did not start: " << s_agent->output();
    }

    struct Fetched {
        int exitCode = -1;
        std::string headers;
        std::string body;
    };

    static std::string originUrl(const std::string& path) {
        return "http://127.0.0.1:" + std::to_string(s_origin->port()) + path;
    }

    static Fetched fetch(const std::string& path, std::vector<std::string> extra = {}) {
        TempDir dir;
        std::vector<std::string> args = {"curl",       "-sS",
                                         "--max-time", "20",
                                         "--noproxy",  "",
                                         "--proxy",    "http://" + s_agent->proxy(),
                                         "-D",         dir.file("h"),
                                         "-o",         dir.file("b")};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(originUrl(path));
        Fetched f;
        std::string output;
        f.exitCode = runCommand(args, output);
        f.headers = readFile(dir.file("h"));
        f.body = readFile(dir.file("b"));
        return f;
    }

    static bool hasHeader(const std::string& headers, const std::string& line) {
        return headers.find("\r\n" + line + "\r\n") != std::string::npos;
    }

    static inline std::unique_ptr<CannedOrigin> s_origin;
    static inline std::unique_ptr<AgentProcess> s_agent;
    static inline bool s_started = false;
};

TEST_F(FilterE2E, LengthBodyIsFilteredAndReframed) {
    const Fetched f = fetch("/length");
    EXPECT_EQ(f.exitCode, 0) << f.headers;
    EXPECT_EQ(f.body, kFiltered);
    EXPECT_TRUE(hasHeader(f.headers, "Content-Length: " + std::to_string(kFiltered.size())))
        << f.headers;
    EXPECT_TRUE(hasHeader(f.headers, "Last-modified: Tue, 15 Dec 2026 04:00:00 GMT")) << f.headers;
    EXPECT_TRUE(hasHeader(f.headers, "Connection: close")) << f.headers;
}

TEST_F(FilterE2E, ChunkedBodyIsDecodedFilteredAndReframed) {
    const Fetched f = fetch("/chunked", {"--raw"});
    EXPECT_EQ(f.exitCode, 0) << f.headers;
    EXPECT_EQ(f.body, kFiltered);  // --raw: any chunk framing left would show here
    EXPECT_TRUE(hasHeader(f.headers, "Content-Length: " + std::to_string(kFiltered.size())))
        << f.headers;
    EXPECT_EQ(f.headers.find("Transfer-Encoding"), std::string::npos) << f.headers;
}

TEST_F(FilterE2E, CompressedBodyPassesUntouched) {
    const Fetched f = fetch("/gzip", {"--compressed"});
    EXPECT_EQ(f.exitCode, 0) << f.headers;
    EXPECT_EQ(f.body, kPage);
}

TEST_F(FilterE2E, HeldImageArrivesByteForByte) {
    const Fetched f = fetch("/image");
    EXPECT_EQ(f.exitCode, 0) << f.headers;
    EXPECT_EQ(f.body, kPng);
}

TEST_F(FilterE2E, ResponseCutShortStillFailsAtTheClient) {
    const Fetched f = fetch("/cut");
    EXPECT_EQ(f.exitCode, 18) << f.headers;  // curl: partial file
    EXPECT_EQ(f.body, kFiltered);
}

TEST_F(FilterE2E, RequestLeavesWithTheChosenIdentity) {
    const Fetched f = fetch("/echo", {"-A", "RealBrowser/1.0", "-e", "http://secret.test/page",
                                      "-H", "If-None-Match: \"abc\"", "-H",
                                      "If-Modified-Since: Mon, 01 Jan 2024 00:00:00 GMT"});
    EXPECT_EQ(f.exitCode, 0) << f.headers;
    const std::string req = s_origin->lastRequest();
    EXPECT_EQ(req.rfind("GET /echo HTTP/1.1\r\n", 0), 0u) << req;
    EXPECT_NE(req.find("\r\nUser-Agent: Mozilla/4.0 (compatible; ORQ test)\r\n"), std::string::npos)
        << req;
    EXPECT_NE(req.find("\r\nReferer: http://referrer.test/\r\n"), std::string::npos) << req;
    EXPECT_NE(req.find("\r\nConnection: close\r\n"), std::string::npos) << req;
    for (const char* gone :
         {"RealBrowser", "secret.test", "If-None-Match", "If-Modified-Since", "Proxy-Connection"}) {
        EXPECT_EQ(req.find(gone), std::string::npos) << gone << " in " << req;
    }
}

// A real browser: the page arrives whole and no script runs (the page's script would have
// written "x" into it). The compressed page is passed on intact and renders whole.
TEST_F(FilterE2E, BrowserRendersFilteredPages) {
    const char* browser = "/usr/bin/chromium";
    ASSERT_TRUE(fs::exists(browser)) << "chromium is not installed (scripts/setup installs it)";
    TempDir home;
    auto render = [&](const std::string& path) {
        // The page's DOM on standard output (the browser's own notes go there too).
        ChildProcess browserProcess(
            {browser, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
             "--user-data-dir=" + home.file("profile"), "--proxy-server=http://" + s_agent->proxy(),
             "--proxy-bypass-list=<-loopback>", "--dump-dom", originUrl(path)},
            {{"HOME", home.path()}}, home.file("dom.html"));
        EXPECT_EQ(browserProcess.waitExit(90s), 0) << path;
        return readFile(home.file("dom.html"));
    };
    for (const std::string path : {"/length", "/chunked"}) {
        const std::string dom = render(path);
        EXPECT_NE(dom.find("<p>A</p><p>B</p>"), std::string::npos) << path << ": " << dom;
        EXPECT_NE(dom.find(" C "), std::string::npos) << path << ": " << dom;
        EXPECT_EQ(dom.find("<script"), std::string::npos) << path << ": " << dom;
        EXPECT_EQ(dom.find("x<p>B</p>"), std::string::npos) << path << ": " << dom;
    }
    const std::string dom = render("/gzip");
    EXPECT_NE(dom.find("<p>B</p>"), std::string::npos) << dom;
}

// In chained mode the response comes back through the last proxy (tinyproxy here) and is held
// until that proxy closes; it must reach the client filtered and well framed all the same.
TEST(FilterChainE2E, HeldResponseThroughAnHttpChain) {
    CannedOrigin origin;
    const std::string html = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n";
    origin.serve("/length",
                 {html + "Content-Length: " + std::to_string(kPage.size()) + "\r\n\r\n" + kPage});
    origin.serve("/chunked", {html + "Transfer-Encoding: chunked\r\n\r\n",
                              chunk(kPage.substr(0, 23)), chunk(kPage.substr(23)), "0\r\n\r\n"});
    origin.start();

    TempDir peerDir;
    const uint16_t tinyPort = freeLoopbackPort();
    std::ofstream(peerDir.file("tinyproxy.conf"))
        << "Port " << tinyPort << "\nListen 127.0.0.1\nAllow 127.0.0.1\nLogLevel Critical\n";
    ChildProcess tiny({"tinyproxy", "-d", "-c", peerDir.file("tinyproxy.conf")}, {}, "");
    ASSERT_TRUE(pollUntil([&] { return portListening(tinyPort); }));

    AgentProcess agent([](orq::Settings& s) {
        s.agentOn = 1;
        s.runHttpServer = 1;
        s.blockScripts = 1;
    });
    {
        CollectingSink sink;
        orq::ProxyStore proxies(agent.home.path(), sink);
        orq::ChainStore chains(agent.home.path(), sink, proxies);
        orq::Proxy tinyproxy;
        tinyproxy.host = "127.0.0.1";
        tinyproxy.port = tinyPort;
        tinyproxy.types = orq::kTypeHttp;
        tinyproxy.state = orq::kProxyGood;
        const int32_t id = proxies.addNew(tinyproxy)->id;
        chains.addNewChain("FILTER CHAIN", freeLoopbackPort(), orq::kChainRunning, orq::kTypeHttp,
                           0, 0, 1, 1, 1, {id});
        ASSERT_TRUE(proxies.save()) << sink.messages;
        ASSERT_TRUE(chains.save()) << sink.messages;
    }
    ASSERT_TRUE(agent.start()) << agent.output();

    for (const std::string path : {"/length", "/chunked"}) {
        TempDir out;
        std::string ignored;
        const int rc =
            runCommand({"curl", "-sS", "--max-time", "20", "--noproxy", "", "--raw", "--proxy",
                        "http://" + agent.proxy(), "-D", out.file("h"), "-o", out.file("b"),
                        "http://127.0.0.1:" + std::to_string(origin.port()) + path},
                       ignored);
        const std::string headers = readFile(out.file("h"));
        EXPECT_EQ(rc, 0) << path << headers;
        EXPECT_EQ(readFile(out.file("b")), kFiltered) << path;
        EXPECT_NE(headers.find("\r\nContent-Length: " + std::to_string(kFiltered.size()) + "\r\n"),
                  std::string::npos)
            << path << headers;
        EXPECT_NE(headers.find("tinyproxy"), std::string::npos) << path << headers;  // its Via
    }
}

}  // namespace
