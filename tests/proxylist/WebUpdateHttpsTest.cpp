// The finder's downloads through libcurl: HTTPS pages checked against the CA file the user
// names, an untrusted certificate as a failed source that says so, redirects, compressed pages, and
// an error page whose status shows.

#include <gtest/gtest.h>

#include <atomic>

#include "LoopbackHttpServer.h"
#include "TestCa.h"
#include "TestSupport.h"
#include "WebUpdateFixture.h"
#include "proxylist/WebUpdateThread.h"

namespace orq {
namespace {

using test::finderSource;

class WebUpdateHttps : public test::WebUpdateFixture {
protected:
    void SetUp() override {
        WebUpdateFixture::SetUp();
        if (!ca.ok()) GTEST_SKIP() << "the openssl command could not make the test certificates";
        std::string list;
        for (int i = 1; i <= 200; ++i)
            list +=
                "10.9." + std::to_string(i / 100) + "." + std::to_string(i % 100 + 1) + ":1080\n";
        https.server().Get("/list.txt", [list](const httplib::Request&, httplib::Response& r) {
            r.set_content(list, "text/plain");
        });
        https.server().Get("/moved", [](const httplib::Request&, httplib::Response& r) {
            r.set_redirect("/list.txt");
        });
        https.server().set_logger([this](const httplib::Request&, const httplib::Response& r) {
            // gzip or brotli, whichever the server prefers of what libcurl offered.
            if (!r.get_header_value("Content-Encoding").empty()) ++compressed;
        });
        https.start();
    }
    SourceOutcome read(const std::string& url) {
        WebUpdateThread thread(context());
        SourceOutcome outcome;
        thread.readSource(finderSource(url), outcome);
        return outcome;
    }

    test::TestCa ca;
    test::HttpsServer https{ca};
    std::atomic<int> compressed{0};
};

TEST_F(WebUpdateHttps, PageOfAPrivateCaThroughARedirectCompressed) {
    settings.caFile = ca.caFile();
    const SourceOutcome outcome = read(https.url("/moved"));
    EXPECT_TRUE(outcome.ok) << outcome.failure;
    EXPECT_EQ(outcome.found, 200u);
    EXPECT_EQ(outcome.added, 200u);
    EXPECT_EQ(outcome.httpStatus, 200);
    EXPECT_EQ(list.count(), 200u);
    EXPECT_EQ(compressed.load(), 1);  // the page came compressed and was read unpacked
    // Three steps for the source, however many connections its redirects took.
    EXPECT_EQ(page.reports(), std::vector<ui::UpdateReport>(3, ui::UpdateReport::Progress));
}

TEST_F(WebUpdateHttps, UntrustedCertificateFailsTheSourceAndSaysSo) {
    settings.caFile = "";  // the system's store does not know the test CA
    WebUpdateThread thread(context());
    thread.start({finderSource(https.url("/list.txt"))});
    thread.join();
    EXPECT_TRUE(thread.failed());
    EXPECT_EQ(list.count(), 0u);
    const auto ev = events.events();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_TRUE(ev[0].second.starts_with("PROXY LIST UPDATE FAILED.\nCERTIFICATE OR TLS FAILURE: "))
        << ev[0].second;
    EXPECT_EQ(read(https.url("/list.txt")).failure, kHealthTlsFailure);
}

// An error page is read as a page, but its status is shown: in LAST RESULT and in the event.
TEST_F(WebUpdateHttps, ErrorStatusShowsInTheResultAndTheEvent) {
    const SourceOutcome outcome = read(server.url("/no-such-list.txt"));
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.httpStatus, 404);
    EXPECT_EQ(outcome.resultText(), "HTTP 404, FOUND 0, ADDED 0");

    WebUpdateThread thread(context());
    thread.start({finderSource(server.url("/no-such-list.txt"))});
    thread.join();
    const auto ev = events.events();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].second, "PROXY LIST UPDATE SUCCESS.\n0 PROXIE(S) ADDED.\nHTTP STATUS 404.");
}

}  // namespace
}  // namespace orq
