// The finder page's flow without the page: UPDATE, reports, CANCEL, and the scheduler
// starting runs, against a loopback web server.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "../e2e/E2eHarness.h"
#include "LoopbackHttpServer.h"
#include "TestSupport.h"
#include "core/CountryTable.h"
#include "core/EventLogStore.h"
#include "core/ProxyStore.h"
#include "core/Settings.h"
#include "proxylist/FinderService.h"
#include "proxylist/ProxyFinder.h"

namespace orq {
namespace {

using test::pollUntil;

class FinderFlow : public ::testing::Test {
protected:
    void SetUp() override {
        settings.chainTimeout = 5;
        server.page("/list.txt", test::readFixture("plain_list.txt"));
        server.hang("/slow.txt");
    }

    FinderSources sourcesFor(std::vector<std::pair<std::string, bool>> urls) {
        FinderSources s;
        s.load({"", "", "", "", "", "", "", "", "", "", "", "", ""});
        for (const auto& [path, use] : urls) {
            FinderSource u = s.addProposal();
            u.url = server.url(path);
            u.use = use ? "1" : "0";
            s.add(u);
        }
        return s;
    }

    ProxyFinder::Context context() {
        return {list,     nullptr, events, mainWindow, connector, [this] { return autoCheck; },
                &observer};
    }

    test::LoopbackHttpServer server;
    Settings settings;
    WebPageConnector connector{settings};
    MemoryProxyList list;
    EventList events;
    test::RecordingUpdates mainWindow;
    test::RecordingUpdates observer;
    bool autoCheck = true;
};

TEST_F(FinderFlow, NothingToRead) {
    ProxyFinder finder(context());
    EXPECT_EQ(finder.update(sourcesFor({})), ProxyFinder::UpdateResult::NoSources);
    EXPECT_EQ(finder.update(sourcesFor({{"/list.txt", false}})),
              ProxyFinder::UpdateResult::NoSourceInUse);
    EXPECT_FALSE(finder.busy());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(FinderFlow, FinishedUpdateAsksForTheCheckOfUnknownProxies) {
    // The page hears of the end after the check request went to the main window.
    auto finishedReports = [&] {
        size_t n = 0;
        for (ui::UpdateReport report : observer.reports())
            n += report == ui::UpdateReport::Finished;
        return n;
    };
    size_t runs = 0;
    for (bool check : {true, false}) {
        autoCheck = check;
        test::RecordingUpdates window;
        ProxyFinder finder(
            {list, nullptr, events, window, connector, [check] { return check; }, &observer});
        ASSERT_EQ(finder.update(sourcesFor({{"/list.txt", true}})),
                  ProxyFinder::UpdateResult::Started);
        ++runs;
        ASSERT_TRUE(pollUntil([&] { return finishedReports() == runs; }));
        EXPECT_FALSE(finder.busy());
        EXPECT_EQ(finder.statusText(), kFinderIdleText);
        EXPECT_FALSE(finder.finished());
        EXPECT_EQ(window.countOf(ui::CheckProxies{true}), check ? 1u : 0u);
    }
    EXPECT_EQ(list.count(), 4u);
}

TEST_F(FinderFlow, FailedUpdateAsksForNothing) {
    ProxyFinder finder(context());
    FinderSources s = sourcesFor({{"/list.txt", true}});
    FinderSource bad = s.addProposal();
    bad.url = "http://";  // no host
    s.add(bad);
    s.setAllInUse(true);
    ASSERT_EQ(finder.update(s), ProxyFinder::UpdateResult::Started);
    ASSERT_TRUE(pollUntil([&] { return !finder.busy(); }));
    EXPECT_EQ(finder.statusText(), kFinderFailedText);
    EXPECT_EQ(mainWindow.countOf(ui::CheckProxies{true}), 0u);
    EXPECT_EQ(list.count(), 4u);                    // the first source's proxies stay
    EXPECT_EQ(observer.reports().size(), 3u + 1u);  // three progress, one failure
}

TEST_F(FinderFlow, CancelEndsTheRunAtOnce) {
    ProxyFinder finder(context());
    settings.chainTimeout = 600;
    ASSERT_EQ(finder.update(sourcesFor({{"/slow.txt", true}, {"/list.txt", true}})),
              ProxyFinder::UpdateResult::Started);
    ASSERT_TRUE(pollUntil([&] { return server.requests().size() == 1; }));
    // The slow source holds the run: a second update finds the finder busy.
    EXPECT_EQ(finder.update(sourcesFor({{"/list.txt", true}})), ProxyFinder::UpdateResult::Busy);
    finder.cancel();
    EXPECT_FALSE(finder.busy());
    EXPECT_FALSE(finder.running());
    EXPECT_EQ(finder.statusText(), kFinderIdleText);
    EXPECT_EQ(list.count(), 0u);
    EXPECT_TRUE(events.events().empty());
    EXPECT_EQ(mainWindow.countOf(ui::CheckProxies{true}), 0u);
    // A new update can start right away.
    settings.chainTimeout = 5;
    EXPECT_EQ(finder.update(sourcesFor({{"/list.txt", true}})), ProxyFinder::UpdateResult::Started);
    ASSERT_TRUE(pollUntil([&] { return !finder.busy(); }));
    EXPECT_EQ(list.count(), 4u);
}

TEST_F(FinderFlow, SchedulerStartsTheUpdateAndAsksForTheCheck) {
    ProxyFinder finder(context());
    ScheduleRule update{true, 1, 0 << 16 | 30, 127};  // every 30 minutes
    ScheduleRule check{true, 0, 5 << 16 | 0, 127};    // at 05:00
    const int64_t base = 1'800'000'000;
    finder.startScheduler(base, update, check);
    FinderSources sources = sourcesFor({{"/list.txt", true}});
    EXPECT_FALSE(finder.tick(base + 10, {0, 4, 59}, update, check, sources).has_value());
    auto started = finder.tick(base + 1800, {0, 5, 0}, update, check, sources);
    ASSERT_TRUE(started.has_value());
    EXPECT_EQ(*started, ProxyFinder::UpdateResult::Started);
    EXPECT_EQ(mainWindow.countOf(ui::CheckProxies{false}), 1u);
    ASSERT_TRUE(pollUntil([&] { return !finder.busy(); }));
    EXPECT_EQ(list.count(), 4u);
}

}  // namespace
}  // namespace orq

namespace orq {
namespace {

TEST(FinderServiceTest, RunsOverTheProgramsStores) {
    test::LoopbackHttpServer server;
    server.page("/list.txt", test::readFixture("plain_list.txt"));
    Settings settings;
    settings.applyDefaults();
    settings.chainTimeout = 5;
    settings.checkProxiesAutomatically = 1;
    test::RecordingSink sink;
    ProxyStore store("/nonexistent", sink);
    CountryTable countries;
    countries.loadFromTexts(nullptr, nullptr);  // missing country files
    EventLogStore log(settings);
    EventLogFormatter formatter(settings, log, [] { return int32_t(1'800'000'000); });
    test::RecordingUpdates mainWindow;

    FinderService service(settings, store, countries, formatter, mainWindow, sink);
    service.start(1'800'000'000);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0],
              std::make_pair(std::string("WARNING"), std::string(kCountryFileWarning)));
    EXPECT_EQ(settings.takeLocations.load(), 0);

    EXPECT_EQ(service.update(), ProxyFinder::UpdateResult::NoSources);
    EXPECT_EQ(sink.messages.back().second, kNoSourcesText);

    FinderSource u = service.sources().addProposal();
    u.url = server.url("/list.txt");
    service.sources().add(u);
    ASSERT_EQ(service.update(), ProxyFinder::UpdateResult::Started);
    EXPECT_EQ(settings.sourceUrls.get(), u.url + ";");
    // The check request is posted just after the finder leaves its busy state.
    ASSERT_TRUE(pollUntil([&] {
        return !service.finder().busy() && mainWindow.countOf(ui::CheckProxies{true}) > 0;
    }));
    EXPECT_EQ(store.count(), 4u);
    EXPECT_EQ(log.count(), 1u);
    EXPECT_EQ(mainWindow.countOf(ui::CheckProxies{true}), 1u);
}

}  // namespace
}  // namespace orq

namespace orq {
namespace {

// A started finder service over the given settings, with recording outlets and a proxy store
// that is never read from disk.
struct ServiceWithOutlets {
    explicit ServiceWithOutlets(Settings& settings)
        : log(settings),
          formatter(settings, log),
          service(settings, store, countries, formatter, mainWindow, sink) {
        service.start(1'800'000'000);
    }

    test::RecordingSink sink;
    ProxyStore store{"/nonexistent", sink};
    CountryTable countries;
    EventLogStore log;
    EventLogFormatter formatter;
    test::RecordingUpdates mainWindow;
    FinderService service;
};

TEST(FinderServiceTest, SourceFilesRoundTrip) {
    Settings settings;
    settings.applyDefaults();
    ServiceWithOutlets parts(settings);
    FinderService& service = parts.service;
    test::RecordingSink& sink = parts.sink;
    sink.messages.clear();
    FinderSource u = service.sources().addProposal();
    u.url = "http://a.test/";
    service.sources().add(u);
    u.url = "http://b.test/";
    service.sources().add(u);

    auto dir =
        std::filesystem::temp_directory_path() / ("orq_sources_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "sites.txt").string();
    ASSERT_TRUE(service.exportSources(path, {0, 1}));
    auto again = service.importSources(path);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->added, 0u);
    EXPECT_TRUE(sink.messages.empty());

    std::ofstream(path) << "http://c.test/;; 1;; 0;; 0;; 0;; 0;; ;; 0;; 0;; ;; ;; 0;; 80;; \n"
                           "1.2.3.4:8080\n";
    auto wrong = service.importSources(path);
    ASSERT_TRUE(wrong.has_value());
    EXPECT_EQ(wrong->added, 1u);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].second, "MAKE SURE IT'S A FILE WITH PROXY SITES URLS");
    EXPECT_EQ(settings.sourceUrls.get(), "http://a.test/;http://b.test/;http://c.test/;");
    EXPECT_FALSE(service.importSources((dir / "missing.txt").string()).has_value());
    std::filesystem::remove_all(dir);
}

// The thirteen stored texts stay exactly as loaded (the defaults hold no source and differ
// from what rebuilding them would give) until the source list changes.
TEST(FinderServiceTest, StoredTextsAreRebuiltOnlyAfterTheListChanges) {
    Settings settings;
    settings.applyDefaults();
    settings.sourceUrls = "http://a.test/;http://b.test/;";  // the other lists hold one value
    ServiceWithOutlets parts(settings);
    FinderService& service = parts.service;
    service.tick(1'800'000'010);
    EXPECT_EQ(service.update(), ProxyFinder::UpdateResult::NoSourceInUse);
    service.saveSources();
    EXPECT_EQ(settings.sourceUseFlags.get(), "0");
    EXPECT_EQ(settings.sourceIpColumns.get(), "1");
    EXPECT_EQ(settings.sourceDefaultPorts.get(), "0");
    EXPECT_EQ(service.sources().size(), 2u);

    // A page that edits a copy of the list hands it back whole.
    FinderSources edited = service.sources();
    edited.remove({0});
    service.replaceSources(edited);
    EXPECT_EQ(settings.sourceUrls.get(), "http://b.test/;");
    EXPECT_EQ(settings.sourceUseFlags.get(), "0;");
    EXPECT_EQ(settings.sourceIpColumns.get(), "1;");
    EXPECT_EQ(settings.sourceDefaultPorts.get(), "80;");
    EXPECT_EQ(service.sources().size(), 1u);

    // In place: a row's use box, then the save the page calls after every command.
    service.sources().setInUse(0, true);
    service.saveSources();
    EXPECT_EQ(settings.sourceUseFlags.get(), "1;");
    // Removing the last source stores empty lists.
    service.sources().remove({0});
    service.saveSources();
    EXPECT_EQ(settings.sourceUrls.get(), "");
    EXPECT_EQ(settings.sourceUseFlags.get(), "");
}

}  // namespace
}  // namespace orq
