// The chain editor's rules and working state without a window: the composition rules with
// their messages, the port field, and the session's placeholders, moves, commit and cancel.

#include <gtest/gtest.h>

#include "StoreFixtures.h"
#include "core/ChainComposition.h"
#include "core/ChainEditSession.h"
#include "core/ChainStore.h"
#include "core/ProxyStore.h"

namespace orq::test {
namespace {

constexpr uint16_t kHttpOnly = kTypeHttp;
constexpr uint16_t kSocks5 = kTypeSocks5;
constexpr uint16_t kWeb = kTypeCgi;

ComposedLink fixed(uint16_t types) {
    return {true, types};
}
const ComposedLink kRandom{false, 0};

TEST(ChainComposition, RulesInOrderWithTheirMessages) {
    struct Case {
        const char* name;
        uint8_t type;
        std::vector<ComposedLink> links;
        const char* message;  // empty: passes
    };
    const Case cases[] = {
        {"http-only exit of an HTTPS chain",
         kTypeHttps,
         {fixed(kHttpOnly)},
         "LAST PROXY TYPE DOESN'T MATCH THE SERVICE TYPE."},
        {"web proxy alone, HTTP chain", kTypeHttp, {fixed(kWeb)}, ""},
        {"web proxy alone, HTTPS chain",
         kTypeHttps,
         {fixed(kWeb)},
         "LAST PROXY TYPE DOESN'T MATCH THE SERVICE TYPE."},
        {"http-only before socks5",
         kTypeSocks5,
         {fixed(kHttpOnly), fixed(kSocks5)},
         "HTTP PROXY SHOULD BE THE LAST PROXY IN THE CHAIN."},
        {"socks5, http-only, web (HTTP chain)",
         kTypeHttp,
         {fixed(kSocks5), fixed(kHttpOnly), fixed(kWeb)},
         ""},
        {"socks5 then web",
         kTypeHttp,
         {fixed(kSocks5), fixed(kWeb)},
         "YOU HAVE TO USE HTTP PROXY BEFORE WEB PROXY IN PROXY CHAIN."},
        {"only random links", kTypeSocks4, {kRandom, kRandom, kRandom}, ""},
        {"two web proxies before the last, tested first",
         kTypeHttp,
         {fixed(kWeb), fixed(kWeb), fixed(kSocks5)},
         "YOU CAN USE ONLY ONE WEB PROXY IN PROXY CHAIN."},
        {"no links", kTypeHttp, {}, "ADD PROXY TO PROXY CHAIN"},
        {"random exit is not type-checked", kTypeSocks4, {fixed(kSocks5), kRandom}, ""},
        {"socks5 exit of a SOCKS5 chain", kTypeSocks5, {fixed(kSocks5 | kHttpOnly)}, ""},
    };
    for (const Case& c : cases) {
        CompositionInput in;
        in.port = 5000;
        in.openedPort = 5000;
        in.mainPort = 8080;
        in.chainType = c.type;
        in.links = c.links;
        EXPECT_EQ(compositionMessage(checkComposition(in), in.port), c.message) << c.name;
    }
}

TEST(ChainComposition, PortRules) {
    CompositionInput in;
    in.links = {fixed(kSocks5)};
    in.chainType = kTypeSocks5;
    in.mainPort = 8080;
    in.port = 8080;
    in.openedPort = 8080;
    EXPECT_EQ(compositionMessage(checkComposition(in), in.port),
              "PORT 8080 IS ALREADY USED BY ORVANDELQUISTRAM");
    // A port another chain has is refused only when the user changed it.
    in.port = 9000;
    in.portUsedByChain = true;
    in.openedPort = 9000;
    EXPECT_EQ(checkComposition(in), CompositionError::None);
    in.openedPort = 9001;
    EXPECT_EQ(compositionMessage(checkComposition(in), in.port),
              "THIS PORT IS ALREADY USED BY ANOTHER PROXY CHAIN.");
}

TEST(ChainComposition, PortFieldAndTypeIndex) {
    const std::pair<const char*, uint32_t> ports[] = {{"0", 1},
                                                      {"", 1},
                                                      {"abc", 1},
                                                      {"-5", 1},
                                                      {"80", 80},
                                                      {"70000", 65535},
                                                      {"99999999999999999999", 65535},
                                                      {"65535", 65535}};
    for (const auto& [text, port] : ports) EXPECT_EQ(clampChainPort(text), port) << text;
    EXPECT_EQ(chainTypeIndex(0), 0);
    EXPECT_EQ(chainTypeIndex(kTypeSocks5Auth), 5);
    EXPECT_EQ(chainTypeBit(3), kTypeSocks4a);
    EXPECT_EQ(defaultQuestionTypeName(kTypeSocks5Auth), "SOCKS5AUTH");
}

class ChainEditSessionTest : public ::testing::Test {
protected:
    ChainEditSessionTest() {
        chains.setEngine(&engine);
        chains.load("MAIN", 8080);
        a = addProxy(1001, kSocks5);
        b = addProxy(1002, kSocks5);
        c = addProxy(1003, kHttpOnly);
    }
    ProxyPtr addProxy(uint32_t port, uint16_t types) {
        Proxy p;
        p.host = "127.0.0.1";
        p.port = port;
        p.types = types;
        return proxies.addNew(p);
    }
    ChainPtr chainWith(std::vector<int32_t> ids) {
        return chains.addNewChain("C", 7000, kChainStopped, kTypeSocks5, 55, kAnonHigh, 1, 1, 0,
                                  std::move(ids));
    }
    std::vector<uint32_t> rowPorts(const ChainEditSession& s) {
        std::vector<uint32_t> out;
        for (const auto& p : s.rows()) out.push_back(p->isPlaceholder() ? 0 : p->port);
        return out;
    }
    size_t placeholders() {
        size_t n = 0;
        for (const auto& p : proxies.snapshot()) n += p->isPlaceholder();
        return n;
    }

    TempDataDir dir;
    RecordingSink sink;
    FakeEngine engine;
    ProxyStore proxies{dir.str(), sink};
    ChainStore chains{dir.str(), sink, proxies};
    ProxyPtr a, b, c;
};

TEST_F(ChainEditSessionTest, OpensOnExistingLinksAndCommitsFieldsAndLinks) {
    auto chain = chainWith({a->id, 999, b->id});
    ChainEditSession s(chains, proxies, chain);
    EXPECT_EQ(rowPorts(s), (std::vector<uint32_t>{1001, 1002})) << "a missing id is dropped";
    EXPECT_EQ(s.openedPort(), 7000u);
    ASSERT_TRUE(s.addProxies({c, a}).empty());
    const Proxy blank;
    auto untyped = proxies.addNew(blank);
    EXPECT_EQ(s.addProxies({untyped}).size(), 1u) << "a proxy without types is refused";
    ChainFields f{"RENAMED", 7001, kTypeSocks5, true};
    EXPECT_EQ(s.check(f), CompositionError::HttpNotLast);
    s.removeRows({2});  // c
    EXPECT_EQ(s.check(f), CompositionError::None);
    s.commit(f);
    EXPECT_EQ(chain->linkIds, (std::vector<int32_t>{a->id, b->id, a->id}));
    EXPECT_EQ(chain->name, "RENAMED");
    EXPECT_EQ(chain->port.load(), 7001u);
    EXPECT_EQ(chain->defaultFlag.load(), 1u);
    EXPECT_EQ(chain->anonymity.load(), kAnonUnknown) << "new links are measured again";
    EXPECT_EQ(chain->responseTime.load(), 0u);
}

TEST_F(ChainEditSessionTest, MovesKeepTheOrderOfTheMovedRows) {
    auto chain = chainWith({a->id, b->id, c->id});
    ChainEditSession s(chains, proxies, chain);
    s.moveUp({1, 2});
    EXPECT_EQ(rowPorts(s), (std::vector<uint32_t>{1002, 1003, 1001}));
    s.moveDown({0, 1});
    EXPECT_EQ(rowPorts(s), (std::vector<uint32_t>{1001, 1002, 1003}));
    s.moveDown({2});  // the last stays last
    s.moveUp({0});    // the first stays first
    EXPECT_EQ(rowPorts(s), (std::vector<uint32_t>{1001, 1002, 1003}));
    s.moveDown({0});
    EXPECT_EQ(rowPorts(s), (std::vector<uint32_t>{1002, 1001, 1003}));
    EXPECT_FALSE(s.linksModified()) << "moving is no change of links";
    s.cancel();
    EXPECT_EQ(chain->linkIds, (std::vector<int32_t>{a->id, b->id, c->id}));
}

TEST_F(ChainEditSessionTest, RandomLinksAreRolledBackOrCommitted) {
    ProxyFilter filter;
    filter.types = ",SOCKS5,";
    // Added, then CANCEL: no placeholder is left.
    auto chain = chainWith({a->id});
    {
        ChainEditSession s(chains, proxies, chain);
        auto p = s.addRandom(filter);
        EXPECT_EQ(p->randomLinkMarker, kMarkerEdited);
        EXPECT_EQ(placeholders(), 1u);
        s.cancel();
    }
    EXPECT_EQ(placeholders(), 0u);
    // Added, removed again, then CANCEL: nothing left either.
    {
        ChainEditSession s(chains, proxies, chain);
        s.addRandom(filter);
        s.removeRows({1});
        s.cancel();
    }
    EXPECT_EQ(placeholders(), 0u);
    // Added, then OK: committed.
    {
        ChainEditSession s(chains, proxies, chain);
        s.addRandom(filter);
        EXPECT_TRUE(s.isRandomRow(1));
        EXPECT_FALSE(s.isRandomRow(0));
        s.commit(s.openedFields());
    }
    ASSERT_EQ(chain->linkIds.size(), 2u);
    const ProxyPtr placeholder = proxies.findById(chain->linkIds[1]);
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(placeholder->randomLinkMarker, kMarkerPlaceholder);
    EXPECT_EQ(placeholder->filter, filter);
    // Removed, then CANCEL: it is back; a changed filter is restored.
    {
        ChainEditSession s(chains, proxies, chain);
        ProxyFilter changed = filter;
        changed.port = 1080;
        s.setRandomFilter(1, changed);
        EXPECT_EQ(s.randomFilter(1), changed);
        s.removeRows({1});
        EXPECT_EQ(s.rows().size(), 1u);
        EXPECT_EQ(placeholder->randomLinkMarker, kMarkerRemoved);
        s.cancel();
    }
    EXPECT_EQ(placeholder->randomLinkMarker, kMarkerPlaceholder);
    EXPECT_EQ(placeholder->filter, filter);
    // Removed, then OK: gone from the proxy list.
    {
        ChainEditSession s(chains, proxies, chain);
        s.removeRows({1});
        s.commit(s.openedFields());
    }
    EXPECT_EQ(proxies.findById(placeholder->id), nullptr);
    EXPECT_EQ(chain->linkIds, (std::vector<int32_t>{a->id}));
}

TEST_F(ChainEditSessionTest, RemovedPlaceholdersDoNotCountAsLinks) {
    auto chain = chainWith({});
    ChainEditSession first(chains, proxies, chain);
    first.addRandom({});
    first.commit(first.openedFields());
    ChainEditSession s(chains, proxies, chain);
    s.removeRows({0});
    EXPECT_EQ(s.check(s.openedFields()), CompositionError::NoLinks);
}

TEST_F(ChainEditSessionTest, OtherDefaultIsAnotherChainOfTheType) {
    auto mine = chainWith({a->id});
    ChainEditSession s(chains, proxies, mine);
    EXPECT_EQ(s.otherDefault(kTypeSocks5), nullptr);
    mine->defaultFlag = 1;
    EXPECT_EQ(s.otherDefault(kTypeSocks5), nullptr) << "the chain itself is not another";
    auto other = chainWith({b->id});
    mine->defaultFlag = 0;
    other->defaultFlag = 1;
    EXPECT_EQ(s.otherDefault(kTypeSocks5), other);
    EXPECT_EQ(s.otherDefault(kTypeHttp), nullptr);
}

TEST(ChainEditRows, RandomLinksShowRandom) {
    Proxy random;
    random.randomLinkMarker = kMarkerPlaceholder;
    const auto t = linkRowTexts(random, 3, 0);
    ASSERT_EQ(t.size(), 8u);
    EXPECT_EQ(t[0], "3");
    for (size_t i = 1; i < 8; ++i) EXPECT_EQ(t[i], "RANDOM");
    Proxy web;
    web.host = "1.2.3.4";
    web.webUrl = "http://web.example/?u=";
    web.port = 80;
    web.types = kTypeCgi;
    web.responseTime = 1234;
    web.locationName = "GERMANY";
    web.locationCode2 = "DE";
    EXPECT_EQ(linkRowTexts(web, 1, 1),
              (std::vector<std::string>{"1", "http://web.example/?u=", "80", "UNKNOWN", "CGI",
                                        "UNKNOWN", "DE", "1234"}));
}

}  // namespace
}  // namespace orq::test
