#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <set>
#include <thread>

#include "StoreFixtures.h"
#include "core/ChainStore.h"
#include "core/ProxyStore.h"

using namespace orq;
using namespace orq::test;

namespace {

Proxy proxy(const std::string& host, uint32_t port, uint16_t types = kTypeHttp,
            uint8_t state = kProxyUnknown, uint8_t anonymity = kAnonUnknown) {
    Proxy p;
    p.host = host;
    p.port = port;
    p.types = types;
    p.state = state;
    p.anonymity = anonymity;
    return p;
}

// A proxy with every stored field set to something other than its blank value.
Proxy fullProxy() {
    Proxy p;
    p.host = "10.1.2.3";
    p.port = 3128;
    p.webUrl = "http://cgi.example/p.cgi?u=";
    p.responseTime = 70000;
    p.kind = kKindWeb;
    p.types = kTypeHttp | kTypeCgi;
    p.anonymity = kAnonHigh;
    p.locationName = "Germany";
    p.locationCode2 = "DE";
    p.locationCode3 = "DEU";
    p.login = "user";
    p.state = kProxyChecking;
    p.failureCount = 0xBEEF;
    p.addBefore = 1;
    p.addAfter = 2;
    p.removeFlag = 3;
    p.addBeforeText = "pre";
    p.addAfterText = "post";
    p.removeText = "rm";
    p.randomLinkMarker = kMarkerPlaceholder;
    p.filter.ipMask = 0x0A000000;
    p.filter.port = 80;
    p.filter.fasterThan = 4000;
    p.filter.locations = ",GERMANY,";
    p.filter.anonymities = ",HIGH ANONYMOUS,";
    p.filter.types = ",HTTP,";
    return p;
}

class ProxyStoreTest : public ::testing::Test {
protected:
    TempDataDir dir;
    RecordingSink sink;
    ProxyStore store{dir.str(), sink};
};

}  // namespace

TEST(ProxiesFile, BlankEntryTakes90Bytes) {
    TempDataDir dir;
    auto empty = std::make_shared<Proxy>();
    empty->host.clear();
    std::string bytes = serializeProxiesFile({empty});
    ASSERT_EQ(bytes.size(), 24u + 4u + 90u);
    // Every number 0 and every text empty; the filter IP mask of a blank entry.
    Proxy blank;
    std::string expected =
        header("ORVANDELQUISTRAM 1.DAT1") + le32(1) + le32(0) + txt("") + le32(0) + txt("") +
        le32(0) + byte(0) + le16(0) + byte(0) + txt("") + txt("") + txt("") + txt("") + txt("") +
        byte(0) + le16(0) + byte(0) + byte(0) + byte(0) + txt("") + txt("") + txt("") + le32(0) +
        le32(blank.filter.ipMask) + le32(0) + le32(0) + txt("") + txt("") + txt("");
    EXPECT_EQ(bytes, expected);
}

TEST(ProxiesFile, FieldsInFileOrder) {
    TempDataDir dir;
    auto p = std::make_shared<Proxy>(fullProxy());
    p->id = 7;
    std::string expected = header("ORVANDELQUISTRAM 1.DAT1") + le32(1) + le32(7) + txt("10.1.2.3") +
                           le32(3128) + txt("http://cgi.example/p.cgi?u=") + le32(70000) +
                           byte(64) + le16(65) + byte(4) + txt("Germany") + txt("DE") + txt("DEU") +
                           txt("user") + txt("") + byte(32) + le16(0xBEEF) + byte(1) + byte(2) +
                           byte(3) + txt("pre") + txt("post") + txt("rm") + le32(1) +
                           le32(0x0A000000) + le32(80) + le32(4000) + txt(",GERMANY,") +
                           txt(",HIGH ANONYMOUS,") + txt(",HTTP,");
    EXPECT_EQ(serializeProxiesFile({p}), expected);
}

TEST_F(ProxyStoreTest, SaveLoadSaveIsIdentical) {
    store.addNew(fullProxy());
    store.addNew(Proxy());
    store.addNew(proxy("1.2.3.4", 8080, kTypeSocks5, kProxyBad));
    ASSERT_TRUE(store.save());
    std::string first = dir.read("proxies.dat");

    ProxyStore again(dir.str(), sink);
    ASSERT_TRUE(again.load());
    ASSERT_EQ(again.count(), 3u);
    EXPECT_EQ(again.at(0)->filter, fullProxy().filter);
    EXPECT_EQ(again.at(0)->failureCount.load(), 0xBEEF);
    EXPECT_EQ(again.at(0)->inUse.load(), 0);
    ASSERT_TRUE(again.save());
    EXPECT_EQ(dir.read("proxies.dat"), first);
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(ProxyStoreTest, PasswordIsSealedAndPlainTextIsAccepted) {
    Proxy p = proxy("1.2.3.4", 1080, kTypeSocks5Auth);
    p.login = "me";
    p.password = "s3cret-pass";
    store.addNew(p);
    ASSERT_TRUE(store.save());
    EXPECT_EQ(dir.read("proxies.dat").find("s3cret-pass"), std::string::npos);

    ProxyStore again(dir.str(), sink);
    ASSERT_TRUE(again.load());
    EXPECT_EQ(again.at(0)->password, "s3cret-pass");

    // A hand-edited file with the password in the clear.
    std::vector<ProxyPtr> parsed;
    std::string handMade = header("ORVANDELQUISTRAM 1.DAT1") + le32(1) + le32(5) + txt("1.2.3.4") +
                           le32(1080) + txt("") + le32(0) + byte(0) + le16(32) + byte(0) + txt("") +
                           txt("") + txt("") + txt("me") + txt("clear-text") + byte(0) + le16(0) +
                           byte(0) + byte(0) + byte(0) + txt("") + txt("") + txt("") + le32(0) +
                           le32(0) + le32(0) + le32(0) + txt("") + txt("") + txt("");
    ASSERT_EQ(parseProxiesFile(handMade, parsed), ProxyFileStatus::Ok);
    ASSERT_EQ(parsed.size(), 1u);
    EXPECT_EQ(parsed[0]->password, "clear-text");
}

TEST_F(ProxyStoreTest, SealedPasswordThatCannotBeOpenedIsKeptSealed) {
    Proxy p = proxy("1.2.3.4", 1080, kTypeSocks5Auth);
    p.password = "pw";
    store.addNew(p);
    ASSERT_TRUE(store.save());
    std::string first = dir.read("proxies.dat");
    // Another key: the password cannot be opened, but it must not be lost either.
    platform::setSecretKeyPath(dir.file("other.key"));
    ProxyStore again(dir.str(), sink);
    ASSERT_TRUE(again.load());
    EXPECT_NE(again.at(0)->password, "pw");
    ASSERT_TRUE(again.save());
    EXPECT_EQ(dir.read("proxies.dat"), first);
}

TEST(ProxiesFile, TruncatedAtEveryOffset) {
    TempDataDir dir;
    std::vector<ProxyPtr> entries;
    for (int i = 1; i <= 3; ++i) {
        auto p = std::make_shared<Proxy>(fullProxy());
        p->id = i;
        entries.push_back(p);
    }
    const std::string good = serializeProxiesFile(entries);
    const size_t entrySize = (good.size() - 28) / 3;
    for (size_t len = 0; len < good.size(); ++len) {
        SCOPED_TRACE(len);
        std::vector<ProxyPtr> out;
        ProxyFileStatus status = parseProxiesFile(std::string_view(good).substr(0, len), out);
        // The header is compared as a C text: its 23 characters without the zero byte pass.
        if (len < 23) {
            EXPECT_EQ(status, ProxyFileStatus::WrongHeader);
            continue;
        }
        ASSERT_EQ(status, ProxyFileStatus::Incomplete);
        // Whole entries, plus the one being read when the cut falls inside it.
        size_t body = len < 28 ? 0 : len - 28;
        size_t expected = body / entrySize + (body % entrySize ? 1 : 0);
        ASSERT_EQ(out.size(), expected);
        const size_t into = body % entrySize;
        if (into >= 4) {
            EXPECT_EQ(out.back()->id, static_cast<int32_t>(expected));
        }
        if (into > 0 && into < 8) {
            EXPECT_EQ(out.back()->host, "0.0.0.0");
        }
    }
}

TEST(ProxiesFile, CountsAndLengthsBeyondTheDataCountAsEnd) {
    std::vector<ProxyPtr> out;
    // A count of four billion with nothing after it.
    EXPECT_EQ(parseProxiesFile(header("ORVANDELQUISTRAM 1.DAT1") + le32(0xFFFFFFFF), out),
              ProxyFileStatus::Incomplete);
    EXPECT_TRUE(out.empty());
    // A host text claiming more bytes than the file holds: the entry is kept with its id.
    std::string bytes =
        header("ORVANDELQUISTRAM 1.DAT1") + le32(2) + le32(9) + le32(0x7FFFFFFF) + "1.2.3.4";
    ASSERT_EQ(parseProxiesFile(bytes, out), ProxyFileStatus::Incomplete);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]->id, 9);
    EXPECT_EQ(out[0]->host, "0.0.0.0");
}

TEST(ProxiesFile, TextEndsAtZeroByteAndIsSavedWithout) {
    TempDataDir dir;
    auto p = std::make_shared<Proxy>();
    p->host = std::string("1.2.3.4\0junk", 12);
    std::vector<ProxyPtr> out;
    ASSERT_EQ(parseProxiesFile(serializeProxiesFile({p}), out), ProxyFileStatus::Ok);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]->host, "1.2.3.4");
    EXPECT_EQ(serializeProxiesFile(out), serializeProxiesFile({p}));
}

TEST_F(ProxyStoreTest, MissingFileIsSilent) {
    EXPECT_FALSE(store.load());
    EXPECT_EQ(store.count(), 0u);
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(ProxyStoreTest, EmptyFileLoads) {
    dir.write("proxies.dat", header("ORVANDELQUISTRAM 1.DAT1") + le32(0));
    EXPECT_TRUE(store.load());
    EXPECT_EQ(store.count(), 0u);
}

TEST_F(ProxyStoreTest, WrongHeaderIsReportedAndTheFileKept) {
    store.addNew(proxy("1.1.1.1", 80));
    const std::string bad = header("ORVANDELQUISTRAM 2.DAT1") + le32(0);
    dir.write("proxies.dat", bad);
    EXPECT_FALSE(store.load());
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].first, "ERROR");
    EXPECT_EQ(sink.messages[0].second,
              "WRONG PROXIES.DAT\nTHE FILE WAS KEPT AS " + dir.file("proxies.dat.bad"));
    EXPECT_EQ(dir.read("proxies.dat.bad"), bad);
    EXPECT_EQ(store.count(), 1u);  // the list stays as it was
    // The next save writes a fresh file and leaves the kept one alone.
    EXPECT_TRUE(store.save());
    EXPECT_EQ(dir.read("proxies.dat.bad"), bad);
}

TEST_F(ProxyStoreTest, CutFileLoadsWhatItHoldsAndIsReportedAndKept) {
    std::vector<ProxyPtr> two = {std::make_shared<Proxy>(fullProxy()),
                                 std::make_shared<Proxy>(fullProxy())};
    two[1]->id = 2;
    const std::string whole = serializeProxiesFile(two);
    const std::string cut = whole.substr(0, whole.size() - 3);
    dir.write("proxies.dat", cut);
    EXPECT_TRUE(store.load());
    EXPECT_EQ(store.count(), 2u);  // the second with blank fields past the cut
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].first, "WARNING");
    EXPECT_EQ(sink.messages[0].second,
              "PROXIES.DAT ENDS TOO EARLY: ONLY THE PROXIES BEFORE ITS END WERE LOADED.\n"
              "THE FILE WAS KEPT AS " +
                  dir.file("proxies.dat.bad"));
    EXPECT_EQ(dir.read("proxies.dat.bad"), cut);
    EXPECT_EQ(dir.read("proxies.dat"), cut);  // in place until the save writes it whole
    ASSERT_TRUE(store.save());
    std::vector<ProxyPtr> out;
    EXPECT_EQ(parseProxiesFile(dir.read("proxies.dat"), out), ProxyFileStatus::Ok);
    EXPECT_EQ(dir.read("proxies.dat.bad"), cut);
}

TEST_F(ProxyStoreTest, UnreadableFileIsReported) {
    std::filesystem::create_directory(dir.path / "proxies.dat");  // opens, but cannot be read
    EXPECT_FALSE(store.load());
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].second.rfind("FILE OPEN ERROR 21", 0), 0u);
    EXPECT_TRUE(std::filesystem::exists(dir.path / "proxies.dat.bad"));
}

TEST_F(ProxyStoreTest, FailedSaveIsReported) {
    TempDataDir other;
    ProxyStore nowhere((other.path / "missing").string(), sink);
    EXPECT_FALSE(nowhere.save());
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].second.rfind("FILE OPEN ERROR ", 0), 0u);
}

TEST_F(ProxyStoreTest, IdRules) {
    EXPECT_EQ(store.addNew(proxy("1.1.1.1", 1))->id, 1);
    ProxyPtr second = store.addNew(proxy("1.1.1.2", 2));
    EXPECT_EQ(second->id, 2);
    store.deleteEntry(second);
    EXPECT_EQ(store.addNew(proxy("1.1.1.3", 3))->id, 2);  // the last id comes back
    // Placeholders count for the highest id.
    Proxy placeholder;
    placeholder.randomLinkMarker = kMarkerPlaceholder;
    EXPECT_EQ(store.addNew(placeholder)->id, 3);
    EXPECT_EQ(store.addNew(proxy("1.1.1.4", 4))->id, 4);
    // A lower id is not reused while a higher one exists.
    store.deleteEntry(store.findById(1).get());
    EXPECT_EQ(store.addNew(proxy("1.1.1.5", 5))->id, 5);
    // Ids loaded from a file count as well.
    ASSERT_TRUE(store.save());
    ProxyStore again(dir.str(), sink);
    ASSERT_TRUE(again.load());
    EXPECT_EQ(again.addNew(Proxy())->id, 6);
}

TEST_F(ProxyStoreTest, DuplicateCopiesConstructorFieldsOnly) {
    ProxyPtr original = store.addNew(fullProxy());
    original->inUse = 1;
    int32_t id = store.duplicate(*original);
    EXPECT_EQ(id, 2);
    ProxyPtr copy = store.findById(id);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->host, original->host);
    EXPECT_EQ(copy->password, original->password);
    EXPECT_EQ(copy->removeText, "rm");
    EXPECT_EQ(copy->failureCount.load(), 0xBEEF);
    EXPECT_EQ(copy->randomLinkMarker, 0u);
    EXPECT_EQ(copy->inUse.load(), 0);
    EXPECT_EQ(store.at(1), copy);
}

TEST_F(ProxyStoreTest, RemoveAtAndDeleteEntry) {
    for (int i = 0; i < 3; ++i) store.addNew(proxy("1.1.1.1", i));
    ProxyPtr removed = store.removeAt(1);
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->port, 1u);  // the caller now owns it
    EXPECT_EQ(store.removeAt(5), nullptr);
    Proxy stranger;
    store.deleteEntry(&stranger);  // not in the store: ignored
    EXPECT_EQ(store.count(), 2u);
    // An entry handed to another thread outlives its deletion.
    ProxyPtr held = store.at(0);
    store.deleteEntry(held);
    EXPECT_EQ(store.count(), 1u);
    EXPECT_EQ(held->port, 0u);
    // Many at once, in store order; strangers and repeats are ignored.
    for (int i = 10; i < 15; ++i) store.addNew(proxy("1.1.1.1", i));
    std::vector<ProxyPtr> all = store.snapshot();
    EXPECT_EQ(store.deleteEntries({all[1], all[3], all[1], std::make_shared<Proxy>()}), 2u);
    EXPECT_EQ(store.snapshot(), (std::vector<ProxyPtr>{all[0], all[2], all[4], all[5]}));
}

TEST_F(ProxyStoreTest, SizeLimit) {
    std::vector<ProxyPtr> many(ProxyStore::kMaxEntries - 1);
    for (auto& p : many) p = std::make_shared<Proxy>();
    dir.write("proxies.dat", serializeProxiesFile(many));
    ASSERT_TRUE(store.load());
    ASSERT_EQ(store.count(), 55555u);
    EXPECT_TRUE(store.canAdd());
    EXPECT_TRUE(store.addIfRoom(proxy("1.1.1.1", 1)));
    EXPECT_EQ(store.count(), 55556u);
    EXPECT_FALSE(store.canAdd());
    EXPECT_EQ(store.addIfRoom(proxy("1.1.1.2", 2)), nullptr);
    EXPECT_EQ(store.count(), 55556u);
}

TEST_F(ProxyStoreTest, CollectCandidates) {
    store.addNew(proxy("1.0.0.1", 1, kTypeHttp, kProxyGood, kAnonAnonymous));
    store.addNew(proxy("1.0.0.2", 2, kTypeHttp | kTypeSocks5, kProxyBad, kAnonHigh));
    store.addNew(proxy("1.0.0.3", 3, kTypeSocks5, kProxyUnknown, kAnonUnknown));
    Proxy placeholder = proxy("0.0.0.0", 0, 0);
    placeholder.randomLinkMarker = kMarkerPlaceholder;
    store.addNew(placeholder);
    Proxy edited = proxy("1.0.0.5", 5, kTypeSocks5);  // any marker keeps an entry out
    edited.randomLinkMarker = kMarkerEdited;
    store.addNew(edited);

    struct Case {
        int32_t type, anonymity, state;
        std::vector<uint32_t> ports;
    };
    const Case cases[] = {
        {-1, -1, -1, {1, 2, 3}},
        {kTypeSocks5, -1, -1, {2, 3}},
        {kTypeHttp | kTypeSocks4, -1, -1, {1, 2}},
        {-1, kAnonAnonymous | kAnonHigh, -1, {1, 2}},
        {-1, -1, kProxyGood, {1}},
        {-1, 0, -1, {}},  // a zero mask passes nothing, not even anonymity 0
        {kTypeSocks5, -1, kProxyBad, {2}},
    };
    for (const Case& c : cases) {
        std::vector<ProxyPtr> out;
        store.collectCandidates(c.type, c.anonymity, c.state, out);
        std::vector<uint32_t> ports;
        for (const auto& p : out) ports.push_back(p->port);
        EXPECT_EQ(ports, c.ports) << c.type << " " << c.anonymity << " " << c.state;
    }
}

TEST_F(ProxyStoreTest, ChainsUsingAndDeleteUnusedBadProxies) {
    ChainStore chains(dir.str(), sink, store);
    store.setChainStore(&chains);
    auto bad = [&](uint32_t port) { return store.addNew(proxy("2.0.0.1", port, 1, kProxyBad)); };
    ProxyPtr b1 = bad(1), b2 = bad(2), good = store.addNew(proxy("2.0.0.3", 3, 1, kProxyGood));
    ProxyPtr usedBad = bad(4), b5 = bad(5);
    ChainPtr c1 = chains.addNewChain("A", 9001, kChainStopped, kTypeHttp, 0, 0, 1, 1, 0,
                                     {usedBad->id, good->id, usedBad->id});
    ChainPtr c2 =
        chains.addNewChain("B", 9002, kChainStopped, kTypeHttp, 0, 0, 1, 1, 0, {good->id});

    std::vector<ChainPtr> users;
    store.chainsUsing(usedBad->id, users);
    EXPECT_EQ(users, std::vector<ChainPtr>{c1});  // once, although linked twice
    users.clear();
    store.chainsUsing(good->id, users);
    EXPECT_EQ(users, (std::vector<ChainPtr>{c1, c2}));

    // Two adjacent BAD entries go, the BAD one a chain uses stays.
    EXPECT_EQ(store.deleteUnusedBadProxies(), 3u);
    std::vector<ProxyPtr> left = store.snapshot();
    EXPECT_EQ(left, (std::vector<ProxyPtr>{good, usedBad}));
    (void)b1, (void)b2, (void)b5;
}

TEST_F(ProxyStoreTest, LoadReplacesTheListAndClearEmptiesIt) {
    store.addNew(proxy("1.1.1.1", 1));
    ASSERT_TRUE(store.save());
    store.addNew(proxy("1.1.1.2", 2));
    ASSERT_TRUE(store.load());
    EXPECT_EQ(store.count(), 1u);
    store.clear();
    EXPECT_EQ(store.count(), 0u);
    EXPECT_EQ(store.addNew(Proxy())->id, 1);
}

TEST_F(ProxyStoreTest, ConcurrentAddsGetDistinctIds) {
    // The finder, the import and the pages add while checkers read and the user deletes.
    constexpr int kThreads = 4, kEach = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                ProxyPtr p = store.addIfRoom(proxy("3.0.0.1", static_cast<uint32_t>(t)));
                if (i % 5 == 0) store.deleteEntry(p);
                std::vector<ProxyPtr> out;
                store.collectCandidates(-1, -1, -1, out);
            }
        });
    }
    for (auto& th : threads) th.join();
    std::vector<ProxyPtr> all = store.snapshot();
    EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kEach * 4 / 5));
    std::set<int32_t> ids;
    for (const auto& p : all) EXPECT_TRUE(ids.insert(p->id).second) << p->id;
}

TEST_F(ProxyStoreTest, HighestPossibleIdDoesNotWrap) {
    std::vector<ProxyPtr> entries;
    for (int32_t id : {1, std::numeric_limits<int32_t>::max(), 2, 4}) {
        entries.push_back(std::make_shared<Proxy>());
        entries.back()->id = id;
    }
    dir.write("proxies.dat", serializeProxiesFile(entries));
    ASSERT_TRUE(store.load());
    EXPECT_EQ(store.addNew(Proxy())->id, 3);  // the lowest free id
    EXPECT_EQ(store.addNew(Proxy())->id, 5);
}

// An import adds in bulk; whatever adds next (another import, a paste, ADD) continues after
// the ids it gave, so no two proxies ever share an id.
TEST_F(ProxyStoreTest, IdsStayUniqueAfterABulkAdd) {
    Proxy fields;
    fields.host = "1.2.3.4";
    EXPECT_EQ(store.addAllIfRoom({fields, fields}), 2u);
    EXPECT_EQ(store.addAllIfRoom({fields}), 1u);
    store.addNew(fields);
    std::vector<int32_t> ids;
    for (const auto& p : store.snapshot()) ids.push_back(p->id);
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 3, 4}));
}
