#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "../e2e/E2eHarness.h"
#include "core/ChainStore.h"
#include "core/EventLogFormatter.h"
#include "core/EventLogStore.h"
#include "core/ProxyFactsStore.h"
#include "core/ProxyStore.h"
#include "core/RandomLinkFilters.h"
#include "core/Settings.h"
#include "core/UiNotifier.h"
#include "engine/ChainSelection.h"
#include "engine/ChainValidity.h"
#include "engine/chain/ChainLinks.h"
#include "support/MessageSinks.h"

using namespace orq;
using namespace orq::engine;

namespace {

using orq::test::QuietSink;

// Stores without an engine: rotation only changes flags (no thread gets a message).
class ChainSelectionTest : public testing::Test {
protected:
    ChainSelectionTest() { settings.applyDefaults(); }
    ChainPtr chain(int32_t id, uint8_t type, uint32_t inUse = 1, uint32_t isDefault = 0,
                   uint32_t responseTime = 0) {
        auto c =
            chains.addNewChain("c", 0, kChainStopped, type, responseTime, 0, 1, inUse, isDefault);
        c->id = id;
        return c;
    }
    // A chain in rotation: one that can start, with a good proxy of its type as its link.
    ChainPtr rotating(int32_t id, uint8_t type, uint32_t inUse = 1, uint32_t isDefault = 0,
                      uint32_t responseTime = 0) {
        auto c = chain(id, type, inUse, isDefault, responseTime);
        c->linkIds = {proxy("10.9.0." + std::to_string(id), type)->id};
        return c;
    }
    ProxyPtr proxy(const std::string& host, uint16_t types, uint8_t state = kProxyGood,
                   uint32_t responseTime = 100, uint8_t anonymity = kAnonHigh) {
        Proxy p;
        p.host = host;
        p.port = 8080;
        p.types = types;
        p.state = state;
        p.responseTime = responseTime;
        p.anonymity = anonymity;
        return proxies.addNew(p);
    }
    ProxyPtr placeholder(const ProxyFilter& filter) {
        Proxy p;
        p.randomLinkMarker = kMarkerPlaceholder;
        p.filter = filter;
        return proxies.addNew(p);
    }

    // The order of these members matters: each is built from ones above it (the log from settings
    // and events, the chains from the proxies, the context from nearly all), and they are
    // destroyed in reverse.
    orq::test::TempDir dir;
    QuietSink sink;
    Settings settings;
    EventLogStore events{settings};
    EventLogFormatter log{settings, events};
    NullUiNotifier ui;
    ProxyStore proxies{dir.path(), sink};
    ChainStore chains{dir.path(), sink, proxies};
    EngineContext context{settings, log, ui, &proxies, &chains};
};

}  // namespace

TEST_F(ChainSelectionTest, InOrderFollowsTheIdsAndWrapsAround) {
    settings.selectionMode = 2;
    auto c2 = rotating(2, kTypeHttp);
    auto c5 = rotating(5, kTypeHttp, 1, 1);
    auto c9 = rotating(9, kTypeHttp);
    ChainPtr next = rotateChain(context, c5, false);
    EXPECT_EQ(next, c9);
    EXPECT_EQ(c5->defaultFlag.load(), 0u);
    EXPECT_EQ(c9->defaultFlag.load(), 1u);
    EXPECT_EQ(rotateChain(context, c9, false), c2);
}

TEST_F(ChainSelectionTest, BySpeedAndWithoutCandidates) {
    settings.selectionMode = 1;
    auto current = rotating(1, kTypeSocks5, 1, 1, 50);
    rotating(2, kTypeSocks5, 1, 0, 900);
    auto fast = rotating(3, kTypeSocks5, 1, 0, 300);
    rotating(4, kTypeSocks5, 0, 0, 10);  // out of rotation
    rotating(5, kTypeHttp, 1, 0, 1);     // another protocol
    EXPECT_EQ(rotateChain(context, current, false), fast);

    // Alone in its rotation: nothing changes.
    auto lone = rotating(6, kTypeSocks4, 1, 1);
    EXPECT_EQ(rotateChain(context, lone, true), lone);
    EXPECT_EQ(lone->defaultFlag.load(), 1u);
    EXPECT_EQ(lone->inUseFlag.load(), 1u);
}

// FASTEST: the candidate with the best score wins over the selection setting; a candidate
// without a score is passed over; with none scored the setting chooses as before.
TEST_F(ChainSelectionTest, FastestTakesTheBestScoredCandidate) {
    settings.selectionMode = 2;  // in order: 2 would follow 1
    std::map<int32_t, int64_t> scores;
    context.chainScore = [&](const Chain& c) -> std::optional<int64_t> {
        const auto it = scores.find(c.id);
        return it == scores.end() ? std::nullopt : std::optional<int64_t>(it->second);
    };
    auto current = rotating(1, kTypeSocks5, 1, 1);
    auto next = rotating(2, kTypeSocks5);
    auto quick = rotating(3, kTypeSocks5);
    auto quicker = rotating(4, kTypeSocks5);
    scores = {{1, 900}, {3, 50}, {4, 70}};
    EXPECT_EQ(rotateChain(context, current, false), quicker);
    scores = {{3, 50}, {4, 50}};  // a tie: the earlier one in store order
    EXPECT_EQ(rotateChain(context, quicker, false), quick);
    scores.clear();
    EXPECT_EQ(rotateChain(context, quick, false), quicker) << "in order again";
    EXPECT_EQ(next->defaultFlag.load(), 0u);
}

TEST_F(ChainSelectionTest, FailedChainLeavesTheRotationWhenSetToDrop) {
    settings.clearInUseIfChainFailed = 1;
    auto failed = rotating(1, kTypeHttps, 1, 1);
    auto other = rotating(2, kTypeHttps);
    EXPECT_EQ(rotateChain(context, failed, true), other);
    EXPECT_EQ(failed->inUseFlag.load(), 0u);
}

TEST_F(ChainSelectionTest, RotatingAChainAnotherRotationReplacedGoesOnFromTheNewDefault) {
    settings.selectionMode = 2;
    auto c1 = rotating(1, kTypeHttp, 1, 1);
    auto c2 = rotating(2, kTypeHttp);
    auto c3 = rotating(3, kTypeHttp);
    EXPECT_EQ(rotateChain(context, c1, false), c2);
    // A second request that found c1 before the change: the change goes on from c2.
    EXPECT_EQ(rotateChain(context, c1, false), c3);
    EXPECT_EQ(c2->defaultFlag.load() + c1->defaultFlag.load(), 0u);
    // A failure of c1 seen late: the chain that replaced it takes the request, unrotated.
    EXPECT_EQ(rotateChain(context, c1, true), c3);
    EXPECT_EQ(c3->defaultFlag.load(), 1u);
    // No default left at all (the user cleared it): nothing changes.
    c3->defaultFlag = 0;
    EXPECT_EQ(rotateChain(context, c1, false), c1);
    EXPECT_EQ(c1->defaultFlag.load() + c2->defaultFlag.load() + c3->defaultFlag.load(), 0u);
}

TEST_F(ChainSelectionTest, CandidateThatCannotStartIsPassedOver) {
    // Made the default, a chain without a usable link would stay stopped and its protocol's
    // requests would leave directly: the rotation takes the next candidate, or none.
    settings.selectionMode = 2;
    auto current = rotating(1, kTypeSocks4, 1, 1);
    auto onlyBad = chain(2, kTypeSocks4);
    onlyBad->linkIds = {proxy("10.0.0.9", kTypeSocks4, kProxyBad)->id};
    auto empty = chain(3, kTypeSocks4);
    auto next = rotating(4, kTypeSocks4);
    EXPECT_EQ(rotateChain(context, current, false), next);
    next->inUseFlag = 0;
    EXPECT_EQ(rotateChain(context, next, false), current);
    EXPECT_EQ(rotateChain(context, current, false), current);  // none can start: unchanged
    EXPECT_EQ(current->defaultFlag.load(), 1u);
    EXPECT_EQ(empty->defaultFlag.load() + onlyBad->defaultFlag.load(), 0u);
}

TEST_F(ChainSelectionTest, ActiveLinksSkipBadProxiesAndDrawRandomLinks) {
    // The limit shuts out the proxy that needs 5000, while the one with 200 passes.
    settings.fasterThanDefault = 1000;
    auto good = proxy("10.0.0.1", kTypeSocks5);
    auto bad = proxy("10.0.0.2", kTypeSocks5, kProxyBad);
    auto slow = proxy("10.0.0.3", kTypeSocks5, kProxyGood, 5000);
    auto candidate = proxy("10.0.0.4", kTypeSocks4 | kTypeSocks5, kProxyGood, 200);
    auto random = placeholder({});
    auto c = chain(1, kTypeSocks5);
    c->linkIds = {good->id, bad->id, random->id};
    ASSERT_TRUE(buildActiveLinks(context, *c));
    // The empty filter draws among good proxies within the faster-than limit, never the ones
    // the chain already names.
    ASSERT_EQ(c->resolvedLinks.size(), 2u);
    EXPECT_EQ(c->resolvedLinks[0], good);
    // The drawn proxy takes the position of its placeholder, so the order of the links is kept.
    EXPECT_EQ(c->resolvedLinks[1], candidate);
    (void)slow;

    // Built links are kept until the chain stops.
    c->linkIds = {};
    // The id list is empty now, yet the call succeeds with the two links from before: changing the
    // ids of a chain with built links has no effect on them.
    EXPECT_TRUE(buildActiveLinks(context, *c));
    EXPECT_EQ(c->resolvedLinks.size(), 2u);
}

TEST_F(ChainSelectionTest, RandomLinkFilterConditions) {
    // The two proxies differ in address, type and anonymity, so a filter on one of these admits
    // exactly one of them.
    auto a = proxy("192.168.1.10", kTypeSocks5, kProxyGood, 100, kAnonAnonymous);
    auto b = proxy("10.1.1.10", kTypeSocks4, kProxyGood, 100, kAnonHigh);
    struct Case {
        ProxyFilter filter;
        ProxyPtr expected;  // null: none drawn
    };
    auto byType = ProxyFilter{};
    byType.types = ",SOCKS5,";
    auto byAnonymity = ProxyFilter{};
    byAnonymity.anonymities = ",HIGH ANONYMOUS,";
    auto byIp = ProxyFilter{};
    byIp.ipMask = (192u << 24) | (168u << 16) | (255u << 8) | 255u;  // 192.168.*.*
    auto byPort = ProxyFilter{};
    // The helper gives every proxy port 8080, so this filter finds nothing and the draw yields
    // null.
    byPort.port = 3128;
    // The location list holds two-letter codes whatever form the list shows countries in.
    a->locationCode2 = "DE";
    a->locationName = "GERMANY";
    settings.locationDisplayForm = 0;
    auto byLocation = ProxyFilter{};
    byLocation.locations = ",DE,";
    const Case cases[] = {
        {byType, a}, {byAnonymity, b}, {byIp, a}, {byPort, nullptr}, {byLocation, a}};
    // The chain takes both SOCKS types, so its own protocol excludes neither proxy and the filter
    // alone decides.
    auto c = chain(1, kTypeSocks4 | kTypeSocks5);
    for (const auto& k : cases) {
        // Placeholders of earlier rounds stay in the store and must not be drawn themselves.
        auto holder = placeholder(k.filter);
        EXPECT_EQ(drawRandomProxy(context, *c, *holder, 62), k.expected);
    }
}

// A random link that asks for a speed or for the user's site draws only among the proxies
// the checks measured so; without the measurements nothing is drawn. The conditions live in
// a side file of their own and come back with it.
TEST_F(ChainSelectionTest, RandomLinkConditionsOnWhatTheChecksMeasured) {
    auto fast = proxy("10.1.1.1", kTypeSocks5), slow = proxy("10.1.1.2", kTypeSocks5);
    ProxyFactsStore facts;
    facts.update(factsKey(fast->host, fast->port), [](ProxyFacts& f) {
        f.speedKiBs = 800;
        f.site = SiteResult::Ok;
    });
    facts.update(factsKey(slow->host, slow->port), [](ProxyFacts& f) {
        f.speedKiBs = 20;
        f.site = SiteResult::Captcha;
    });
    ProxyFilter bySpeed, bySite;
    bySpeed.fasterThanKiBs = 100;
    bySite.siteOkOnly = true;
    auto c = chain(1, kTypeSocks5);
    for (const ProxyFilter& filter : {bySpeed, bySite}) {
        auto holder = placeholder(filter);
        EXPECT_EQ(drawRandomProxy(context, *c, *holder, 62), nullptr);  // no facts known
        context.facts = &facts;
        EXPECT_EQ(drawRandomProxy(context, *c, *holder, 62), fast);
        context.facts = nullptr;
    }
    ASSERT_TRUE(saveRandomLinkFilters(dir.path(), proxies, sink));
    for (const ProxyPtr& p : proxies.snapshot()) p->filter = ProxyFilter{};
    ASSERT_TRUE(loadRandomLinkFilters(dir.path(), proxies, sink));
    std::vector<ProxyFilter> loaded;
    for (const ProxyPtr& p : proxies.snapshot())
        if (p->isPlaceholder()) loaded.push_back(p->filter);
    EXPECT_EQ(loaded, (std::vector<ProxyFilter>{bySpeed, bySite}));
}

TEST_F(ChainSelectionTest, ValidityTest) {
    auto httpOnly = proxy("10.0.0.1", kTypeHttp);
    auto socks = proxy("10.0.0.2", kTypeSocks5);
    auto bad = proxy("10.0.0.3", kTypeSocks5, kProxyBad);
    Proxy webFields;
    webFields.types = kTypeCgi;
    webFields.kind = kKindWeb;
    auto web = proxies.addNew(webFields);
    const ValiditySwitches page{true, true, true, false};
    // With every switch off, a chain passes as soon as it names a link, even one to a bad proxy.
    const ValiditySwitches none{};
    struct Case {
        uint8_t type;
        std::vector<int32_t> links;
        bool pageResult;
    };
    const Case cases[] = {
        {kTypeSocks5, {}, false},
        {kTypeSocks5, {socks->id}, true},
        {kTypeSocks5, {bad->id, socks->id}, false},
        {kTypeSocks5, {httpOnly->id, socks->id, socks->id}, false},  // HTTP-only first of three
        {kTypeHttp, {socks->id, httpOnly->id, web->id}, true},       // second of three
        {kTypeHttp, {socks->id, web->id}, true},                     // web proxy ends HTTP
        {kTypeHttps, {socks->id, web->id}, false},
        {kTypeHttps, {socks->id}, false},            // last lacks HTTPS
        {kTypeSocks5, {0, 99999, socks->id}, true},  // unknown ids skipped
    };
    int n = 10;
    for (const auto& c : cases) {
        // The counter has moved on by the time a failure prints it: the first case uses chain 10
        // and reports 11.
        auto ch = chain(n++, c.type);
        ch->linkIds = c.links;
        EXPECT_EQ(chainIsValid(*ch, proxies, page), c.pageResult) << n;
        EXPECT_EQ(chainIsValid(*ch, proxies, none), !c.links.empty()) << n;
    }
    auto weak = chain(50, kTypeSocks5, 1, 1);
    weak->anonymity = kAnonTransparent;
    weak->linkIds = {socks->id};
    // The fourth switch alone looks at the anonymity recorded on the chain; the proxy in it is
    // highly anonymous both times.
    EXPECT_FALSE(chainIsValid(*weak, proxies, {false, false, false, true}));
    weak->anonymity = kAnonHigh;
    EXPECT_TRUE(chainIsValid(*weak, proxies, {false, false, false, true}));
}
