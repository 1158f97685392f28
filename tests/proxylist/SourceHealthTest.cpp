// Each finder source's last outcome: what a run reports per source, the file that keeps it
// across restarts, cancelling a slow download, and a finder that leaves the stored source
// texts alone until the source list really changes.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "../e2e/E2eHarness.h"
#include "LoopbackHttpServer.h"
#include "TestSupport.h"
#include "WebUpdateFixture.h"
#include "core/CountryTable.h"
#include "core/EventLogStore.h"
#include "core/ProxyStore.h"
#include "core/Settings.h"
#include "proxylist/FinderService.h"
#include "proxylist/FinderSettings.h"
#include "proxylist/SourceHealth.h"
#include "proxylist/WebUpdateThread.h"

namespace orq {
namespace {

using test::finderSource;
using test::pollUntil;

TEST(SourceHealthFile, RoundTripAndDamage) {
    test::TempDir dir;
    const std::string path = dir.file(SourceHealth::kFileName);
    {
        SourceHealth health(path);
        health.load();  // missing: empty
        EXPECT_EQ(health.size(), 0u);
        health.record("http://a.test/list", {1'800'000'000, true, 12, 3, ""});
        health.record("http://b.test/", {1'800'000'100, false, 0, 0, kHealthHostNotFound});
        health.record("https://c.test/gone", {1'800'000'200, true, 0, 0, "", 404});
        ASSERT_TRUE(health.saveIfChanged());
    }
    SourceHealth again(path);
    again.load();
    ASSERT_EQ(again.size(), 3u);
    EXPECT_EQ(again.outcome("https://c.test/gone")->resultText(), "HTTP 404, FOUND 0, ADDED 0");
    EXPECT_EQ(again.outcome("http://a.test/list")->resultText(), "FOUND 12, ADDED 3");
    EXPECT_EQ(again.outcome("http://b.test/")->resultText(), "FAILED: HOST NOT FOUND");
    EXPECT_EQ(again.outcome("http://b.test/")->when, 1'800'000'100);

    // Damaged lines are skipped, the others kept; a file that is not ours is no history.
    const std::string good = "1800000000\t1\t5\t1\t\thttp://c.test/\n";
    struct Case {
        std::string text;
        size_t entries;
    };
    const Case cases[] = {
        {"ORVANDELQUISTRAM SOURCE HEALTH 1\n" + good, 1},
        // An error status after the URL; one that is no status number is damage.
        {"ORVANDELQUISTRAM SOURCE HEALTH 1\n" + good + "1\t1\t0\t0\t\thttp://g/\t500\n" +
             "1\t1\t0\t0\t\thttp://h/\tx\n",
         2},
        {"ORVANDELQUISTRAM SOURCE HEALTH 1\n" + good +
             "garbage\n\t\t\t\t\t\nx\t1\t5\t1\t\thttp://d/\n" +
             "1\t2\t5\t1\t\thttp://e/\n1\t1\t5\t1\t\t\n",
         1},
        {"ORVANDELQUISTRAM SOURCE HEALTH 1\n1\t1\t99999999999999999999999\t1\t\thttp://f/\n", 0},
        {"SOMETHING ELSE\n" + good, 0},
        {std::string("\0\xff\x01", 3), 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.text;
        SourceHealth h(path);
        h.load();
        EXPECT_EQ(h.size(), c.entries) << c.text;
    }

    // URLs that are no longer sources are forgotten.
    again.retainOnly({"http://a.test/list"});
    EXPECT_EQ(again.size(), 1u);
    EXPECT_FALSE(again.outcome("http://b.test/").has_value());
}

class SourceOutcomes : public test::WebUpdateFixture {
protected:
    // The shared context, recording each source's outcome.
    WebUpdateThread::Context context() {
        WebUpdateThread::Context c = WebUpdateFixture::context();
        c.sourceDone = [this](const std::string& url, const SourceOutcome& o) {
            std::lock_guard lock(mutex);
            outcomes.emplace_back(url, o);
        };
        return c;
    }

    std::mutex mutex;
    std::vector<std::pair<std::string, SourceOutcome>> outcomes;
};

TEST_F(SourceOutcomes, FoundAddedAndWhyADeadSourceFailed) {
    // 1.2.3.4:8080 is known already: the list page still finds it, but it is not added.
    list.append({FoundProxy{"1.2.3.4", 8080}});
    const std::string dead = "http://127.0.0.1:" + std::to_string(test::freeLoopbackPort()) + "/";
    WebUpdateThread thread(context());
    thread.start({finderSource(server.url("/table.html"), 2, 3, 4),
                  finderSource(server.url("/list.txt")), finderSource(dead)});
    thread.join();
    ASSERT_TRUE(thread.failed());
    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_EQ(outcomes[0].first, server.url("/table.html"));
    EXPECT_TRUE(outcomes[0].second.ok);
    EXPECT_EQ(outcomes[0].second.found, 4u);
    EXPECT_EQ(outcomes[0].second.added, 4u);
    EXPECT_GT(outcomes[0].second.when, 0);
    EXPECT_EQ(outcomes[1].second.found, 4u);
    EXPECT_EQ(outcomes[1].second.added, 3u);
    EXPECT_EQ(outcomes[2].first, dead);
    EXPECT_FALSE(outcomes[2].second.ok);
    EXPECT_EQ(outcomes[2].second.failure, kHealthConnectionFailed);
    EXPECT_EQ(list.count(), 1u + 4u + 3u);
    // The events count what was added, as before.
    EXPECT_EQ(events.events()[1].second, "PROXY LIST UPDATE SUCCESS.\n3 PROXIE(S) ADDED.");
    EXPECT_EQ(thread.progress(), (UpdateProgress{3, 3, 7, ""}));

    // Why a source fails, one reason per step.
    struct Case {
        std::string url;
        const char* failure;
    };
    server.hang("/silent");
    settings.chainTimeout = 1;  // the silent server's page times out
    const Case cases[] = {
        {"http://", kHealthWrongUrl},
        {"ftp://127.0.0.1/list", kHealthWrongUrl},
        {"http://no-such-host.invalid/list", kHealthHostNotFound},
        {server.url("/silent"), kHealthNoAnswer},
    };
    for (const Case& c : cases) {
        outcomes.clear();
        WebUpdateThread one(context());
        one.start({finderSource(c.url)});
        one.join();
        ASSERT_EQ(outcomes.size(), 1u) << c.url;
        EXPECT_EQ(outcomes[0].second.failure, c.failure) << c.url;
    }
}

TEST_F(SourceOutcomes, CancelCutsASlowDownloadShort) {
    // The page has begun to arrive and then stalls; only CANCEL can end this download.
    server.trickle("/slow.html", "<html><body><table><tr><td>10.9.9.9</td><td>80");
    settings.chainTimeout = 600;
    WebUpdateThread thread(context());
    thread.start(
        {finderSource(server.url("/slow.html"), 1, 2), finderSource(server.url("/list.txt"))});
    ASSERT_TRUE(pollUntil([&] { return thread.progress().current == server.url("/slow.html"); }));
    ASSERT_TRUE(pollUntil([&] { return server.requests().size() == 1; }));
    const auto start = std::chrono::steady_clock::now();
    thread.cancel();
    thread.join();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    RecordProperty("cancel_ms", int(ms.count()));  // measured, not asserted
    EXPECT_TRUE(thread.ended());
    EXPECT_EQ(list.count(), 0u);
    EXPECT_TRUE(outcomes.empty());  // a cancelled source has no outcome
    EXPECT_TRUE(events.events().empty());
    EXPECT_EQ(server.requests().size(), 1u);
}

// The finder over the program's stores, with its history in the data directory.
class FinderServiceFiles : public ::testing::Test {
protected:
    void SetUp() override {
        settings.applyDefaults();
        settings.installDir = dir.path();
        settings.chainTimeout = 5;
        countries.loadFromTexts(nullptr, nullptr);
        server.page("/list.txt", test::readFixture("plain_list.txt"));
    }

    test::TempDir dir;
    test::LoopbackHttpServer server;
    Settings settings;
    test::RecordingSink sink;
    ProxyStore store{"/nonexistent", sink};
    CountryTable countries;
    EventLogStore log{settings};
    EventLogFormatter formatter{settings, log};
    test::RecordingUpdates mainWindow;
};

TEST_F(FinderServiceFiles, StoredTextsStayAsLoadedUntilTheListChanges) {
    // Two sources whose stored lists are shorter than the URL list (padded on load).
    const SourceTexts stored = {server.url("/list.txt") + ";" + server.url("/list.txt") + "x;",
                                "1;0;",
                                "0;",
                                "0",
                                "4",
                                "0",
                                "",
                                "",
                                "0",
                                "",
                                "",
                                "0",
                                "80;0;"};
    storeSourceTexts(settings, stored);
    {
        FinderService service(settings, store, countries, formatter, mainWindow, sink);
        service.start(1'800'000'000);
        ASSERT_EQ(service.sources().size(), 2u);
        ASSERT_EQ(service.update(), ProxyFinder::UpdateResult::Started);
        ASSERT_TRUE(pollUntil([&] { return !service.finder().busy(); }));
        service.tick(1'800'000'010);
        EXPECT_FALSE(service.saveSources());
        EXPECT_EQ(sourceTextsFrom(settings), stored);

        // The outcome is kept in the data directory.
        EXPECT_EQ(service.health().outcome(server.url("/list.txt"))->resultText(),
                  "FOUND 4, ADDED 4");

        // A real change writes the whole list.
        service.sources().setInUse(1, true);
        EXPECT_TRUE(service.saveSources());
        EXPECT_EQ(settings.sourceUseFlags.get(), "1;1;");
        EXPECT_EQ(settings.sourceScopes.get(), "0;0;");
    }
    FinderService restarted(settings, store, countries, formatter, mainWindow, sink);
    restarted.start(1'800'000'100);
    ASSERT_TRUE(restarted.health().outcome(server.url("/list.txt")).has_value());
    EXPECT_EQ(restarted.health().outcome(server.url("/list.txt"))->added, 4u);
}

TEST(FinderSourcesImport, TenThousandSources) {
    std::string file;
    for (int i = 0; i < 10000; ++i)
        file += "http://site" + std::to_string(i) +
                ".test/list;; 1;; 0;; 0;; 0;; 0;; ;; 0;; 0;; ;; ;; 0;; 80;; \n";
    file += "http://site0.test/list;; 1;; 0;; 0;; 0;; 0;; ;; 0;; 0;; ;; ;; 0;; 80;; \n";  // again
    file += "http://short.test/;; 1;; 0;; \n";  // too short
    FinderSources sources;
    SourceImport r = sources.importText(file);
    EXPECT_FALSE(r.wrongFormat);
    EXPECT_EQ(r.added, 10000u);
    EXPECT_EQ(sources.size(), 10000u);
    EXPECT_EQ(sources.sources()[9999].url, "http://site9999.test/list");
}

}  // namespace
}  // namespace orq
