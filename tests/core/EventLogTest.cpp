#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "core/BinaryFile.h"
#include "core/EventLogFormatter.h"
#include "core/EventLogStore.h"
#include "core/MessageSink.h"
#include "core/Settings.h"
#include "core/UiNotifier.h"
#include "support/MessageSinks.h"
#include "support/RecordingNotifier.h"

namespace fs = std::filesystem;

namespace orq {
namespace {

// Posts arrive from every thread that logs, as they do in the program.
using orq::test::RecordingNotifier;

using orq::test::RecordingSink;

class EventLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/orq-logs-XXXXXX";
        m_dir = ::mkdtemp(tmpl);
        settings.applyDefaults();
        settings.installDir = m_dir;
        formatter.setNotifier(&notifier);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    LogEvent last() {
        LogEvent e;
        EXPECT_TRUE(store.eventAt(store.count() - 1, e));
        return e;
    }

    std::string m_dir;
    Settings settings;
    EventLogStore store{settings};
    EventLogFormatter formatter{settings, store, [] { return 1700000000; }};
    RecordingNotifier notifier;
    RecordingSink sink;
};

EventRequest sampleRequest(const char* from) {
    EventRequest r;
    r.clientAddress = from;
    r.clientPort = 50123;
    r.target = "GET http://example.org/ HTTP/1.1";
    r.protocol = kTypeSocks5 | kTypeSocks5Auth;
    r.targetPath = "->10.0.0.1:1080";
    r.targetHost = "example.org";
    r.targetPort = 80;
    return r;
}

Proxy sampleProxy() {
    Proxy p(3, "10.0.0.1", 1080, kProxyGood, 0, kTypeSocks4 | kTypeSocks5, kAnonHigh, 2500, "", "",
            "", "", "", 0, "", 0, "", 0, "", 0, "");
    return p;
}

EventListener sampleChain() {
    EventListener l;
    l.name = "CHAIN A";
    l.port = 9001;
    l.type = kTypeHttps;
    l.anonymity = kAnonAnonymous;
    l.responseTime = 812;
    return l;
}

TEST_F(EventLogTest, Layouts) {
    const EventRequest req = sampleRequest("127.0.0.1");
    EventRequest noTarget = req;
    noTarget.target.clear();
    noTarget.targetPath.clear();
    const Proxy proxy = sampleProxy();
    const EventListener chain = sampleChain();
    const struct {
        uint8_t type;
        const EventRequest* request;
        const EventListener* chain;
        const Proxy* proxy;
        const char* text;
        const char* expected;
    } cases[] = {
        {kEventRequest, &req, &chain, nullptr, "",
         "from: 127.0.0.1:50123\ntarget: GET http://example.org/ HTTP/1.1\nservice: CHAIN A "
         "(SOCKS5:9001)\ntarget path: ->10.0.0.1:1080=>example.org:80"},
        {kEventError, nullptr, nullptr, nullptr, "UNABLE TO RESOLVE PROTOCOL.",
         "error: UNABLE TO RESOLVE PROTOCOL."},
        {kEventError, &req, &chain, &proxy, "X",
         "proxy chain: CHAIN A (SOCKS5:9001)\ntarget: GET http://example.org/ HTTP/1.1\n"
         "target path: ->10.0.0.1:1080=>example.org:80\nproxy: 10.0.0.1:1080 (SOCKS4,SOCKS5)\n"
         "error: X"},
        {kEventError, &noTarget, nullptr, nullptr, "Y", "error: Y"},
        {kEventError, nullptr, &chain, nullptr, "Z", "proxy chain: CHAIN A (HTTPS:9001)\nerror: Z"},
        {kEventUpdate, nullptr, nullptr, nullptr, "12 NEW PROXIES", "12 NEW PROXIES"},
        {kEventCheck, nullptr, nullptr, &proxy, "",
         "check result\nproxy: 10.0.0.1:1080 (SOCKS4,SOCKS5)\r\nanonymity: HIGH ANONYMOUS, "
         "response: 2500 ms"},
        {kEventCheck, nullptr, &chain, &proxy, "",
         "check result\nproxy chain: CHAIN A (HTTPS:9001)\nanonymity: ANONYMOUS, response: 812 ms"},
        // A further fact of a check comes after the result.
        {kEventCheck, nullptr, &chain, nullptr, "TEST SITE OK",
         "check result\nproxy chain: CHAIN A (HTTPS:9001)\nanonymity: ANONYMOUS, response: 812 "
         "ms\nTEST SITE OK"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(formatter.log(c.type, c.request, c.chain, c.proxy, c.text));
        LogEvent e = last();
        EXPECT_EQ(e.description, c.expected);
        EXPECT_EQ(e.type, c.type);
        EXPECT_EQ(e.time, 1700000000);
    }
}

TEST_F(EventLogTest, GatesOfKeepingAndShowing) {
    const struct {
        uint8_t type;
        SettingU8* log;
        SettingU8* show;
    } types[] = {
        {kEventRequest, &settings.logRequests, &settings.showRequests},
        {kEventError, &settings.logErrors, &settings.showErrors},
        {kEventUpdate, &settings.logUpdates, &settings.showUpdates},
        {kEventCheck, &settings.logChecks, &settings.showChecks},
    };
    const EventRequest req = sampleRequest("127.0.0.1");
    for (const auto& t : types) {
        for (int logOn = 0; logOn < 2; ++logOn) {
            for (int showOn = 0; showOn < 2; ++showOn) {
                *t.log = static_cast<uint8_t>(logOn);
                *t.show = static_cast<uint8_t>(showOn);
                size_t before = store.count();
                notifier.clear();
                EXPECT_EQ(formatter.log(t.type, &req, nullptr, nullptr, "t"), logOn == 1);
                EXPECT_EQ(store.count(), before + (logOn ? 1 : 0));
                std::vector<ui::Message> expected;
                if (logOn && showOn) expected.push_back(ui::NewEventShown{});
                EXPECT_EQ(notifier.calls(), expected)
                    << int(t.type) << " log " << logOn << " show " << showOn;
            }
        }
    }
}

TEST_F(EventLogTest, LocalFlagOfRequests) {
    const EventRequest local = sampleRequest("127.0.0.1");
    const EventRequest remote = sampleRequest("192.168.1.20");
    formatter.log(kEventRequest, &local, nullptr, nullptr);
    EXPECT_EQ(last().local, 1);
    formatter.log(kEventRequest, &remote, nullptr, nullptr);
    EXPECT_EQ(last().local, 0);
    formatter.log(kEventError, &remote, nullptr, nullptr, "x");
    EXPECT_EQ(last().local, 1);
}

TEST_F(EventLogTest, TrimKeepsTheNewest) {
    for (int i = 0; i < 150; ++i) store.append(LogEvent(kEventUpdate, i, std::to_string(i)));
    settings.logLimit = 100;  // lowered on the log settings page
    EXPECT_EQ(store.trim(), 50u);
    ASSERT_EQ(store.count(), 100u);
    LogEvent e;
    store.eventAt(0, e);
    EXPECT_EQ(e.description, "50");
    store.eventAt(99, e);
    EXPECT_EQ(e.description, "149");
    EXPECT_EQ(store.trim(), 0u);
}

// Without a log page (the headless agent, a desktop whose log page is never opened) the
// limit still holds: appending and loading keep the newest events.
TEST_F(EventLogTest, AppendAndLoadKeepTheNewestUpToTheLimit) {
    settings.logLimit = 100;
    for (int i = 0; i < 250; ++i)
        formatter.log(kEventUpdate, nullptr, nullptr, nullptr, std::to_string(i));
    ASSERT_EQ(store.count(), 100u);
    LogEvent e;
    store.eventAt(0, e);
    EXPECT_EQ(e.description, "150");
    EXPECT_EQ(last().description, "249");

    // A file written with a higher limit loads only the newest.
    settings.logLimit = 15000;
    for (int i = 250; i < 400; ++i) store.append(LogEvent(kEventUpdate, i, std::to_string(i)));
    ASSERT_TRUE(store.save(sink));
    EventLogStore reloaded(settings);
    settings.logLimit = 120;
    ASSERT_TRUE(reloaded.load(sink));
    ASSERT_EQ(reloaded.count(), 120u);
    reloaded.eventAt(0, e);
    EXPECT_EQ(e.description, "280");
    reloaded.eventAt(119, e);
    EXPECT_EQ(e.description, "399");
}

TEST_F(EventLogTest, RemoveByType) {
    const std::string kinds = "2345";
    const struct {
        int type;
        const char* left;
    } cases[] = {{1, ""},          {2, "345345"},   {3, "245245"},  {5, "234234"},
                 {-1, "23452345"}, {0, "23452345"}, {6, "23452345"}};
    for (const auto& c : cases) {
        store.clear();
        for (int round = 0; round < 2; ++round)
            for (char k : kinds)
                store.append(LogEvent(static_cast<uint8_t>(k - '0'), 0, std::string(1, k)));
        store.removeByType(c.type);
        std::string left;
        for (const auto& e : store.snapshot()) left += e.description;
        EXPECT_EQ(left, c.left) << c.type;
    }
}

TEST_F(EventLogTest, SaveAndLoadRoundTrip) {
    store.append(LogEvent(kEventRequest, 111, "from: 10.1.1.1:1\nx"));
    store.append(LogEvent(kEventCheck, -5, "check result\r\nline"));
    store.append(LogEvent(9, 0, ""));
    ASSERT_TRUE(store.save(sink));

    EventLogStore again(settings);
    ASSERT_TRUE(again.load(sink));
    auto a = store.snapshot(), b = again.snapshot();
    ASSERT_EQ(b.size(), 3u);
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].type, b[i].type);
        EXPECT_EQ(a[i].time, b[i].time);
        EXPECT_EQ(a[i].description, b[i].description);
        EXPECT_EQ(a[i].local, b[i].local);
    }
    EXPECT_EQ(b[0].local, 0);
    EXPECT_EQ(again.saveToBytes(), store.saveToBytes());
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(EventLogTest, ClearLogsOnExitWritesOnlyTheHeader) {
    store.append(LogEvent(kEventUpdate, 1, "kept in memory"));
    settings.clearLogsOnExit = 1;
    ASSERT_TRUE(store.save(sink));
    EXPECT_EQ(fs::file_size(store.filePath()), 24u);
    EXPECT_EQ(store.count(), 1u);
    EventLogStore again(settings);
    EXPECT_TRUE(again.load(sink));
    EXPECT_EQ(again.count(), 0u);
}

TEST_F(EventLogTest, LocalFlagIsTakenFromTheFile) {
    BinaryWriter w;
    w.header(kLogsHeader);
    w.u32(1);
    w.u8(kEventRequest);
    w.text("from: 127.0.0.1:5");  // would compute 1
    w.i32(42);
    w.i32(0);
    ASSERT_TRUE(store.loadFromBytes(w.data()));
    EXPECT_EQ(last().local, 0);
}

TEST_F(EventLogTest, TruncatedAndOversizedFiles) {
    BinaryWriter w;
    w.header(kLogsHeader);
    w.u32(3);
    for (int i = 0; i < 3; ++i) {
        w.u8(kEventUpdate);
        w.text(std::string("abc\0def", 7));
        w.i32(1000 + i);
        w.i32(1);
    }
    const std::string full = w.data();
    const size_t eventSize = 1 + 4 + 7 + 4 + 4;
    for (size_t cut = 0; cut <= full.size(); ++cut) {
        EventLogStore s(settings);
        const ParseResult result = s.parseBytes(std::string_view(full).substr(0, cut));
        // The header alone is a whole file: what "clear logs on exit" saves.
        const ParseResult expectedResult = cut < 23 ? ParseResult::Wrong
                                           : cut <= 24 || cut == full.size()
                                               ? ParseResult::Whole
                                               : ParseResult::Incomplete;
        EXPECT_EQ(result, expectedResult) << cut;
        size_t body = cut > 28 ? cut - 28 : 0;
        // Whole events, plus the one being read when at least its type byte is there.
        size_t expected = std::min<size_t>(3, body / eventSize + (body % eventSize ? 1 : 0));
        ASSERT_EQ(s.count(), expected) << cut;
        auto events = s.snapshot();
        for (size_t i = 0; i < events.size(); ++i) {
            bool whole = (i + 1) * eventSize <= body;
            bool hasTime = body - i * eventSize >= eventSize - 4;
            EXPECT_EQ(events[i].time, hasTime ? int32_t(1000 + i) : 0) << cut;
            if (whole) {
                EXPECT_EQ(events[i].description, "abc");
            }
        }
    }

    // A count far beyond the bytes, or a text length beyond them, ends the reading.
    std::string huge = full;
    huge[24] = '\xff';
    huge[25] = '\xff';
    huge[26] = '\xff';
    huge[27] = '\xff';
    EventLogStore s1(settings);
    ASSERT_EQ(s1.parseBytes(huge), ParseResult::Incomplete);
    EXPECT_EQ(s1.count(), 3u);
    std::string longText = full;
    longText[24 + 4 + 1 + 3] = '\x7f';  // first description length's high byte
    EventLogStore s2(settings);
    ASSERT_EQ(s2.parseBytes(longText), ParseResult::Incomplete);
    ASSERT_EQ(s2.count(), 1u);
    EXPECT_EQ(s2.snapshot()[0].description, "");
}

TEST_F(EventLogTest, WrongHeaderIsReportedAndTheFileKept) {
    std::ofstream(store.filePath(), std::ios::binary) << "ORVANDELQUISTRAM 3.DAT1" << '\0';
    EXPECT_FALSE(store.load(sink));
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0],
              RecordingSink::Message(
                  "ERROR", "WRONG LOGS.DAT\nTHE FILE WAS KEPT AS " + store.filePath() + ".bad"));
    EXPECT_TRUE(fs::exists(store.filePath() + ".bad"));
    EXPECT_EQ(store.count(), 0u);
}

TEST_F(EventLogTest, CutFileIsReportedAndKept) {
    BinaryWriter w;
    w.header(kLogsHeader);
    w.u32(2);
    w.u8(kEventUpdate);
    w.text("first");
    w.i32(1);
    w.i32(0);
    const std::string cut = w.data();  // the second event missing
    std::ofstream(store.filePath(), std::ios::binary) << cut;
    EXPECT_TRUE(store.load(sink));
    EXPECT_EQ(store.count(), 1u);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0],
              RecordingSink::Message(
                  "WARNING",
                  "LOGS.DAT ENDS TOO EARLY: ONLY THE EVENTS BEFORE ITS END WERE LOADED.\n"
                  "THE FILE WAS KEPT AS " +
                      store.filePath() + ".bad"));
    EXPECT_TRUE(fs::exists(store.filePath() + ".bad"));
}

TEST_F(EventLogTest, HeaderAloneIsAWholeFile) {
    settings.clearLogsOnExit = 1;
    ASSERT_TRUE(store.save(sink));
    EventLogStore again(settings);
    EXPECT_TRUE(again.load(sink));
    EXPECT_TRUE(sink.messages.empty());
    EXPECT_FALSE(fs::exists(store.filePath() + ".bad"));
}

TEST_F(EventLogTest, MissingFileIsQuiet) {
    EXPECT_FALSE(store.load(sink));
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(EventLogTest, AppendsFromManyThreadsWhileTrimming) {
    settings.logLimit = 100;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i)
                formatter.log(kEventUpdate, nullptr, nullptr, nullptr, "u");
        });
    for (int i = 0; i < 200; ++i) {
        store.trim();
        store.withEvents([](const auto& events) {
            for (const auto& e : events) ASSERT_EQ(e.description, "u");
        });
    }
    for (auto& th : threads) th.join();
    store.trim();
    EXPECT_EQ(store.count(), 100u);
}

}  // namespace
}  // namespace orq
