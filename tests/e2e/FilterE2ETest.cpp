// The content filter seen from a real client: curl through the headless agent (direct mode,
// "BLOCK SCRIPTS" on) to an origin on loopback that answers with Content-Length, chunked and
// gzip bodies. Every response must reach curl whole and well framed.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/MessageSink.h"
#include "core/Settings.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

uint16_t freeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

bool canConnect(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// Runs a program with the given environment additions, its output in outputFile and its
// errors in errorFile (the same file when empty); -1 when it did not end in time (it is
// killed then).
int runProgram(const std::vector<std::string>& args, std::chrono::seconds limit,
               pid_t* keepRunning = nullptr, const std::vector<std::string>& env = {},
               const std::string& outputFile = "/dev/null", const std::string& errorFile = "") {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envStrings = env;
    for (char** e = environ; *e; ++e) envStrings.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    if (errorFile.empty()) {
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -2;
    if (keepRunning) {
        *keepRunning = pid;
        return 0;
    }
    const auto deadline = Clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (Clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        // Poll the child's end; nothing else can wake this thread.
        ::poll(nullptr, 0, 20);
    }
}

// An HTTP origin on 127.0.0.1 that answers each path with canned bytes and then closes.
class CannedOrigin {
public:
    CannedOrigin() {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(m_fd, 16);
        socklen_t len = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
    }
    ~CannedOrigin() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        ::close(m_fd);
    }
    uint16_t port() const { return m_port; }
    // Each piece is sent with its own send call.
    void serve(const std::string& path, std::vector<std::string> pieces) {
        m_routes[path] = std::move(pieces);
    }
    void start() {
        m_thread = std::thread([this] { run(); });
    }

private:
    void run() {
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            const int c = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            handle(c);
            ::close(c);
        }
    }
    void handle(int c) {
        std::string req;
        const auto deadline = Clock::now() + 10s;
        while (req.find("\r\n\r\n") == std::string::npos && Clock::now() < deadline && !m_stop) {
            pollfd p{c, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char buf[4096];
            const ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) return;
            req.append(buf, static_cast<size_t>(n));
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
    static void sendAll(int c, const std::string& s) {
        size_t off = 0;
        while (off < s.size()) {
            const ssize_t n = ::send(c, s.data() + off, s.size() - off, MSG_NOSIGNAL);
            if (n <= 0) return;
            off += static_cast<size_t>(n);
        }
    }

    int m_fd = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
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
const std::string kFiltered = "<html><body><p>A</p><p>B</p>" + std::string(10, ' ') + "C" +
                              std::string(11, ' ') + "</body></html>";

class FilterE2E : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const std::string agent = std::string(ORQ_BINARY_DIR) + "/apps/orvandelquistram-agent";
        if (!fs::exists(agent)) {
            s_skip = "the headless agent is not built";
            return;
        }
        std::string t = (fs::temp_directory_path() / "orq-filter-e2e-XXXXXX").string();
        s_dir = ::mkdtemp(t.data());

        s_origin = new CannedOrigin;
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
        const std::string png = std::string("\x89PNG\r\n\x1a\n\0\0<script>", 18);
        s_origin->serve("/image", {"HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n"
                                   "Transfer-Encoding: chunked\r\n\r\n12\r\n" +
                                   png + "\r\n0\r\n\r\n"});
        s_origin->serve("/cut", {html + "Content-Length: 5000\r\n\r\n" + kPage});
        s_origin->start();

        orq::CSettings settings;
        settings.applyDefaults();
        settings.installDir = s_dir.string();
        s_port = freeLoopbackPort();
        settings.listenPort = s_port;
        settings.agentOn = 1;
        settings.runHttpServer = 1;
        settings.blockScripts = 1;
        orq::StderrMessageSink sink;
        if (!settings.save(sink)) {
            s_skip = "settings.dat could not be written";
            return;
        }
        const std::string home = s_dir.string();
        runProgram({agent}, 0s, &s_agentPid,
                   {"ORVANDELQUISTRAM_HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config",
                    "XDG_DATA_HOME=" + home + "/data"},
                   home + "/agent.log");
        const auto deadline = Clock::now() + 20s;
        while (!canConnect(s_port) && Clock::now() < deadline) ::poll(nullptr, 0, 20);
        if (!canConnect(s_port)) s_skip = "the agent did not start listening";
    }

    static void TearDownTestSuite() {
        if (s_agentPid > 0) {
            ::kill(s_agentPid, SIGTERM);
            int status = 0;
            const auto deadline = Clock::now() + 10s;
            while (::waitpid(s_agentPid, &status, WNOHANG) == 0) {
                if (Clock::now() > deadline) {
                    ::kill(s_agentPid, SIGKILL);
                    ::waitpid(s_agentPid, &status, 0);
                    break;
                }
                ::poll(nullptr, 0, 20);
            }
            s_agentPid = -1;
        }
        delete s_origin;
        s_origin = nullptr;
        if (!s_dir.empty()) fs::remove_all(s_dir);
    }

    void SetUp() override {
        if (!s_skip.empty()) GTEST_SKIP() << s_skip;
    }

    struct Fetched {
        int exitCode = -1;
        std::string headers;
        std::string body;
    };

    static Fetched fetch(const std::string& path, std::vector<std::string> extra = {}) {
        static int n = 0;
        const std::string base = (s_dir / ("fetch" + std::to_string(++n))).string();
        std::vector<std::string> args = {
            "curl",      "-sS",       "--max-time", "20",
            "--noproxy", "",          "--proxy",    "http://127.0.0.1:" + std::to_string(s_port),
            "-D",        base + ".h", "-o",         base + ".b"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back("http://127.0.0.1:" + std::to_string(s_origin->port()) + path);
        Fetched f;
        f.exitCode = runProgram(args, 30s);
        f.headers = readFile(base + ".h");
        f.body = readFile(base + ".b");
        return f;
    }

    static bool hasHeader(const std::string& headers, const std::string& line) {
        return headers.find("\r\n" + line + "\r\n") != std::string::npos;
    }

    static inline fs::path s_dir;
    static inline CannedOrigin* s_origin = nullptr;
    static inline uint16_t s_port = 0;
    static inline pid_t s_agentPid = -1;
    static inline std::string s_skip;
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
    EXPECT_EQ(f.body, std::string("\x89PNG\r\n\x1a\n\0\0<script>", 18));
}

TEST_F(FilterE2E, ResponseCutShortStillFailsAtTheClient) {
    const Fetched f = fetch("/cut");
    EXPECT_EQ(f.exitCode, 18) << f.headers;  // curl: partial file
    EXPECT_EQ(f.body, kFiltered);
}

// A real browser: the page arrives whole and no script runs (the page's script would have
// written "x" into it). The compressed page is passed on intact and renders whole.
TEST_F(FilterE2E, BrowserRendersFilteredPages) {
    const char* browser = "/usr/bin/chromium";
    if (!fs::exists(browser)) GTEST_SKIP() << "chromium is not installed";
    const std::string home = (s_dir / "browser").string();
    auto render = [&](const std::string& path) {
        const std::string out = home + "/dom.html";
        fs::create_directories(home);
        const int rc = runProgram({browser, "--headless", "--no-sandbox", "--disable-gpu",
                                   "--no-first-run", "--user-data-dir=" + home + "/profile",
                                   "--proxy-server=http://127.0.0.1:" + std::to_string(s_port),
                                   "--proxy-bypass-list=<-loopback>", "--dump-dom",
                                   "http://127.0.0.1:" + std::to_string(s_origin->port()) + path},
                                  90s, nullptr, {"HOME=" + home}, out, home + "/errors.log");
        EXPECT_EQ(rc, 0) << path;
        return readFile(out);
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

}  // namespace
