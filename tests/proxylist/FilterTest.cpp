// The filter's list texts and the one matching rule (list page and random draw).

#include <gtest/gtest.h>

#include "proxylist/ProxyFilterRule.h"

namespace orq {
namespace {

// The port is fixed at 3128 and the state is good, so a case differs only in the values passed in
// and in what it sets afterwards.
Proxy proxy(const std::string& host, uint16_t types, uint8_t anonymity, const std::string& code2) {
    Proxy p;
    p.host = host;
    p.port = 3128;
    p.types = types;
    p.anonymity = anonymity;
    p.locationCode2 = code2;
    p.state = kProxyGood;
    return p;
}

uint32_t mask(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return a << 24 | b << 16 | c << 8 | d;
}

TEST(FilterLists, TextsAndEmptiness) {
    // The list has a comma at both ends as well, so every name stands between two commas; an empty
    // list has none.
    EXPECT_EQ(filterListText({"HTTP", "SOCKS5"}), ",HTTP,SOCKS5,");
    EXPECT_EQ(filterListText({}), "");
    EXPECT_EQ(filterListNames(",HTTP,SOCKS5,"), (std::vector<std::string>{"HTTP", "SOCKS5"}));
    EXPECT_TRUE(filterListHas(",UNKNOWN,", "UNKNOWN"));
    // The name is matched as a whole entry: ANONYMOUS is part of HIGH ANONYMOUS but is not an
    // entry of its own.
    EXPECT_FALSE(filterListHas(",HIGH ANONYMOUS,", "ANONYMOUS"));

    ProxyFilter f;
    EXPECT_TRUE(isFilterEmpty(f));
    // A mask of 0 counts as no mask, just like the default, so the filter is still empty.
    f.ipMask = 0;
    EXPECT_TRUE(isFilterEmpty(f));
    f.ipMask = mask(10, 255, 255, 255);
    EXPECT_FALSE(isFilterEmpty(f));
    ProxyFilter g;
    g.types = ",HTTP,";
    EXPECT_FALSE(isFilterEmpty(g));
    EXPECT_EQ(ipMaskText(mask(192, 168, 255, 255)), "192.168.255.255");
    // Values outside 0 to 65535 are moved to the nearer end of the range and not wrapped around.
    EXPECT_EQ(clampFilterPort(70000), 65535u);
    EXPECT_EQ(clampFilterPort(-4), 0u);
}

// Each case sets a single condition in the filter, so a wrong result points to that condition;
// what names the case in the failure message.
TEST(FilterRule, Conditions) {
    struct Case {
        const char* what;
        ProxyFilter filter;
        Proxy proxy;
        bool passes;
    };
    auto withMask = [](uint32_t m) {
        ProxyFilter f;
        f.ipMask = m;
        return f;
    };
    auto withTypes = [](const char* t) {
        ProxyFilter f;
        f.types = t;
        return f;
    };
    auto withAnon = [](const char* t) {
        ProxyFilter f;
        f.anonymities = t;
        return f;
    };
    auto withLoc = [](const char* t) {
        ProxyFilter f;
        f.locations = t;
        return f;
    };
    ProxyFilter port80;
    port80.port = 80;
    ProxyFilter fast;
    // The limit is inclusive: 1000 passes and 1500 does not. A response time of 0 means that the
    // speed is unknown, and such a proxy passes too.
    fast.fasterThan = 1000;
    Proxy slow = proxy("1.1.1.1", kTypeHttp, kAnonHigh, "DE");
    slow.responseTime = 1500;
    Proxy unknownSpeed = slow;
    unknownSpeed.responseTime = 0;
    Proxy quick = slow;
    quick.responseTime = 1000;

    std::vector<Case> cases;
    cases.push_back({"empty", ProxyFilter{}, proxy("9.9.9.9", 0, 0, ""), true});
    cases.push_back(
        {"mask match", withMask(mask(192, 168, 255, 255)), proxy("192.168.7.9", 0, 0, ""), true});
    cases.push_back(
        {"mask miss", withMask(mask(192, 168, 255, 255)), proxy("192.169.7.9", 0, 0, ""), false});
    // Address parts are compared as text, so the mask part 0 does not match "00" although both are
    // zero as numbers.
    cases.push_back(
        {"mask as text", withMask(mask(10, 0, 255, 255)), proxy("10.00.1.1", 0, 0, ""), false});
    // One shared type is enough: the proxy lacks HTTP but has SOCKS5.
    cases.push_back({"types any of", withTypes(",HTTP,SOCKS5,"),
                     proxy("1.1.1.1", kTypeSocks4 | kTypeSocks5, 0, ""), true});
    // A type filter refuses a proxy with no known type, whereas the anonymity filter further down
    // can ask for UNKNOWN by name.
    cases.push_back({"types none", withTypes(",HTTP,"), proxy("1.1.1.1", 0, 0, ""), false});
    cases.push_back({"types cgi", withTypes(",HTTP,"), proxy("1.1.1.1", kTypeCgi, 0, ""), false});
    cases.push_back({"socks4 is not socks4a", withTypes(",SOCKS4A,"),
                     proxy("1.1.1.1", kTypeSocks4, 0, ""), false});
    // The levels are not ranked: asking for ANONYMOUS does not let the higher level through.
    cases.push_back(
        {"anonymous vs high", withAnon(",ANONYMOUS,"), proxy("1.1.1.1", 0, kAnonHigh, ""), false});
    cases.push_back({"unknown anonymity", withAnon(",UNKNOWN,"), proxy("1.1.1.1", 0, 0, ""), true});
    cases.push_back({"location", withLoc(",DE,FR,"), proxy("1.1.1.1", 0, 0, "FR"), true});
    cases.push_back({"no location", withLoc(",DE,"), proxy("1.1.1.1", 0, 0, ""), false});
    // The helper's port 3128 differs from the 80 asked for.
    cases.push_back({"port", port80, proxy("1.1.1.1", 0, 0, ""), false});
    cases.push_back({"slower", fast, slow, false});
    cases.push_back({"unknown speed", fast, unknownSpeed, true});
    cases.push_back({"at the limit", fast, quick, true});
    for (const auto& c : cases) EXPECT_EQ(proxyPassesFilter(c.proxy, c.filter), c.passes) << c.what;
}

// The list page and the random draw share the filter but not their other conditions: the page
// hides placeholders and shows bad proxies, while the draw also demands a good state, a fitting
// type and enough speed.
TEST(FilterRule, ListPageAndRandomDraw) {
    Proxy placeholder = proxy("0.0.0.0", 0, 0, "");
    placeholder.randomLinkMarker = kMarkerPlaceholder;
    EXPECT_FALSE(proxyListShows(placeholder, ProxyFilter{}));
    Proxy bad = proxy("1.1.1.1", kTypeSocks5, kAnonHigh, "DE");
    bad.state = kProxyBad;
    EXPECT_TRUE(proxyListShows(bad, ProxyFilter{}));  // the page lists every state

    EXPECT_FALSE(randomDrawAccepts(bad, ProxyFilter{}, kTypeSocks5, 16000));
    Proxy good = bad;
    good.state = kProxyGood;
    // 20000 lies between the two limits used below, so the same proxy is too slow at 16000 and
    // accepted at 60000.
    good.responseTime = 20000;
    EXPECT_FALSE(randomDrawAccepts(good, ProxyFilter{}, kTypeSocks5, 16000));  // too slow
    EXPECT_FALSE(randomDrawAccepts(good, ProxyFilter{}, kTypeHttp, 60000));    // wrong type
    EXPECT_TRUE(randomDrawAccepts(good, ProxyFilter{}, kTypeSocks5, 60000));
    ProxyFilter germany;
    germany.locations = ",DE,";
    // A non-empty filter replaces the speed limit of random proxies.
    EXPECT_TRUE(randomDrawAccepts(good, germany, kTypeSocks5, 16000));
}

}  // namespace
}  // namespace orq
