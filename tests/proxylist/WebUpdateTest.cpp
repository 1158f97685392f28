// The web update thread against a loopback web server: the request byte for byte, reports,
// events, the failure of a later source, and cancelling a download.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "../e2e/E2eHarness.h"
#include "LoopbackHttpServer.h"
#include "TestSupport.h"
#include "WebUpdateFixture.h"
#include "core/Settings.h"
#include "proxylist/WebUpdateThread.h"

extern char** environ;

namespace orq {
namespace {

using test::finderSource;
using test::pollUntil;

class WebUpdate : public test::WebUpdateFixture {
protected:
    void SetUp() override {
        WebUpdateFixture::SetUp();
        settings.useProxyTunnel = 0;
        server.page("/plain.html", "<html><body>no table rows here</body></html>");
    }

    std::vector<ui::UpdateReport> reports() const { return page.reports(); }
};

TEST_F(WebUpdate, ReadsEverySourceInOrder) {
    WebUpdateThread thread(context());
    thread.start({finderSource(server.url("/table.html"), 2, 3, 4),
                  finderSource(server.url("/list.txt")),
                  finderSource(server.url("/plain.html"), 1, 2, 0)});
    thread.join();
    EXPECT_TRUE(thread.finished());
    EXPECT_FALSE(thread.failed());

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    // The finder's own header lines, and an offer of compressed pages.
    EXPECT_TRUE(requests[0].starts_with("GET /table.html HTTP/1.1\r\n")) << requests[0];
    for (const char* line :
         {"\r\nHost: 127.0.0.1:",
          "\r\nAccept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n",
          "\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)\r\n",
          "\r\nPragma: no-cache\r\n", "\r\nAccept-Encoding: ", "gzip"}) {
        EXPECT_NE(requests[0].find(line), std::string::npos) << line;
    }

    EXPECT_EQ(list.count(), 4u + 4u);
    auto ev = events.events();
    ASSERT_EQ(ev.size(), 3u);
    EXPECT_EQ(ev[0], std::make_pair(uint8_t(kEventUpdate),
                                    std::string("PROXY LIST UPDATE SUCCESS.\n4 PROXIE(S) ADDED.")));
    EXPECT_EQ(ev[1].second, "PROXY LIST UPDATE SUCCESS.\n4 PROXIE(S) ADDED.");
    EXPECT_EQ(ev[2].second, "PROXY LIST UPDATE SUCCESS.\n0 PROXIE(S) ADDED.");
    std::vector<ui::UpdateReport> expected(9, ui::UpdateReport::Progress);
    expected.push_back(ui::UpdateReport::Finished);
    EXPECT_EQ(reports(), expected);
    EXPECT_EQ(mainWindow.countOf(ui::ProxyListChanged{}), 4u);

    // A second run finds every proxy known already.
    WebUpdateThread again(context());
    again.start({finderSource(server.url("/table.html"), 2, 3, 4)});
    again.join();
    EXPECT_EQ(list.count(), 8u);
    EXPECT_EQ(events.events().back().second, "PROXY LIST UPDATE SUCCESS.\n0 PROXIE(S) ADDED.");
}

TEST_F(WebUpdate, FailingSourceEndsTheRun) {
    WebUpdateThread thread(context());
    thread.start(
        {finderSource(server.url("/list.txt")),
         finderSource("http://127.0.0.1:" + std::to_string(test::freeLoopbackPort()) + "/"),
         finderSource(server.url("/table.html"), 2, 3, 4)});
    thread.join();
    EXPECT_TRUE(thread.failed());
    EXPECT_FALSE(thread.finished());
    EXPECT_EQ(server.requests().size(), 1u);  // the third source was not read
    EXPECT_EQ(list.count(), 4u);
    auto ev = events.events();
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[1].second, "PROXY LIST UPDATE FAILED.");
    auto r = reports();
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r.back(), ui::UpdateReport::Failed);
}

TEST_F(WebUpdate, BadUrlsFail) {
    for (const char* url : {"http://127.0.0.1", "127.0.0.1/list.txt"}) {
        EventList own;
        test::RecordingUpdates ownPage;
        WebUpdateThread thread({list, &countries, own, ownPage, mainWindow, connector});
        thread.start({finderSource(url)});
        thread.join();
        EXPECT_TRUE(thread.failed()) << url;
        ASSERT_EQ(own.events().size(), 1u);
        EXPECT_EQ(own.events()[0].second, "PROXY LIST UPDATE FAILED.");
    }
}

TEST_F(WebUpdate, CancelStopsADownloadAtOnceAndAddsNothing) {
    server.hang("/slow.html");
    settings.chainTimeout = 600;  // only the cancel can end this download
    WebUpdateThread thread(context());
    thread.start({finderSource(server.url("/slow.html")), finderSource(server.url("/list.txt"))});
    ASSERT_TRUE(pollUntil([&] { return server.requests().size() == 1; }));
    thread.cancel();
    thread.join();  // returns within one receive slice
    EXPECT_TRUE(thread.ended());
    EXPECT_FALSE(thread.finished());
    EXPECT_EQ(list.count(), 0u);
    EXPECT_TRUE(events.events().empty());
    for (ui::UpdateReport r : reports()) EXPECT_EQ(r, ui::UpdateReport::Progress);
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(WebUpdate, FullListEndsTheRunAsFinished) {
    list.append(std::vector<FoundProxy>(ProxyBatch::kLastCountForAdding + 1));
    WebUpdateThread thread(context());
    thread.start(
        {finderSource(server.url("/list.txt")), finderSource(server.url("/table.html"), 2, 3, 4)});
    thread.join();
    // Nothing more can be added: the run ends at once, and the page is told it finished
    // rather than being left waiting for a report.
    EXPECT_TRUE(thread.finished());
    EXPECT_TRUE(server.requests().empty());
    // Said once, not once per source.
    EXPECT_EQ(events.events(),
              (std::vector<std::pair<uint8_t, std::string>>{{kEventUpdate, kProxyListFullText}}));
    EXPECT_TRUE(thread.listFull());
    EXPECT_EQ(reports(), (std::vector<ui::UpdateReport>{ui::UpdateReport::Finished}));
}

TEST_F(WebUpdate, LargePageIsCutAtTheBound) {
    std::string body;
    for (int i = 0; i < 2000; ++i)
        body += "10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250) + ":8080\n";
    server.page("/big.txt", body);
    WebUpdateThread::Context c = context();
    c.maxPageBytes = 1000;  // status line and headers included
    WebUpdateThread thread(c);
    thread.start({finderSource(server.url("/big.txt"))});
    thread.join();
    EXPECT_TRUE(thread.finished());
    // The 44-byte head ("HTTP/1.1 200 OK", Content-Type, blank line) leaves 956 bytes of the
    // list: 10 lines of 14 bytes, 54 of 15, and "10.0.0" of the next, which is no address.
    EXPECT_EQ(list.count(), 64u);
}

// microsocks on loopback as the proxy tunnel, stopped when the test ends.
class Microsocks {
public:
    Microsocks(uint16_t port, const std::string& user, const std::string& password) {
        std::vector<std::string> args{"microsocks", "-i", "127.0.0.1", "-p", std::to_string(port)};
        if (!user.empty()) args.insert(args.end(), {"-u", user, "-P", password});
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawnp(&m_pid, "microsocks", nullptr, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
    }
    ~Microsocks() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    bool started() const { return m_pid > 0; }

private:
    pid_t m_pid = -1;
};

TEST_F(WebUpdate, ThroughTheProxyTunnel) {
    struct Case {
        uint8_t type;
        const char* user;
        const char* password;
    } cases[] = {{kTypeSocks5, "", ""}, {kTypeSocks5Auth, "finder", "s3cret"}};
    for (const auto& c : cases) {
        const uint16_t port = test::freeLoopbackPort();
        Microsocks tunnel(port, c.user, c.password);
        // The README's test command installs every peer: a missing one is a failure.
        ASSERT_TRUE(std::filesystem::exists("/usr/bin/microsocks"))
            << "microsocks is not installed (scripts/setup installs it)";
        ASSERT_TRUE(pollUntil([&] { return test::portAccepts(port); }));
        settings.useProxyTunnel = 1;
        settings.tunnelType = c.type;
        settings.tunnelHost = "127.0.0.1";
        settings.tunnelPort = port;
        settings.tunnelLogin = c.user;
        settings.tunnelPassword = c.password;
        MemoryProxyList own;
        WebUpdateThread thread({own, &countries, events, page, mainWindow, connector});
        thread.start({finderSource(server.url("/list.txt"))});
        thread.join();
        EXPECT_TRUE(thread.finished()) << int(c.type);
        EXPECT_EQ(own.count(), 4u) << int(c.type);
    }
    // A tunnel that is not there fails the source.
    settings.tunnelType = kTypeSocks5;
    settings.tunnelPort = test::freeLoopbackPort();
    MemoryProxyList own;
    WebUpdateThread thread({own, &countries, events, page, mainWindow, connector});
    thread.start({finderSource(server.url("/list.txt"))});
    thread.join();
    EXPECT_TRUE(thread.failed());
}

}  // namespace
}  // namespace orq
