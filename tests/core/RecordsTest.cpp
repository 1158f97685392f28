#include <gtest/gtest.h>

#include "core/Records.h"

namespace orq {
namespace {

TEST(RecordTexts, ProxyTypeList) {
    const std::pair<uint16_t, const char*> cases[] = {
        {0, "UNKNOWN"},
        {64, "CGI"},
        {1 | 64, "HTTP,CGI"},
        {1 | 2 | 16, "HTTP,HTTPS,SOCKS5"},
        {127, "HTTP,HTTPS,SOCKS4,SOCKS4A,SOCKS5,SOCKS5AUTH,CGI"},
        {32 | 0x100, "SOCKS5AUTH"},
        {0x8000, ""},
    };
    for (auto [types, text] : cases) EXPECT_EQ(proxyTypeList(types), text) << types;
}

TEST(RecordTexts, ChainTypeListNeverNamesCgi) {
    const std::pair<uint8_t, const char*> cases[] = {
        {0, "UNKNOWN"}, {64, ""}, {4, "SOCKS4"}, {8 | 64, "SOCKS4A"}, {1 | 32, "HTTP,SOCKS5AUTH"},
    };
    for (auto [type, text] : cases) EXPECT_EQ(chainTypeList(type), text) << int(type);
}

TEST(RecordTexts, ClientProtocolName) {
    const std::pair<uint32_t, const char*> cases[] = {
        {1, "HTTP"},    {2, "HTTPS"},       {4, "SOCKS4"},  {8, "SOCKS4A"}, {16, "SOCKS5"},
        {48, "SOCKS5"}, {32, "SOCKS5AUTH"}, {3, "UNKNOWN"}, {0, "UNKNOWN"}, {64, "UNKNOWN"},
    };
    for (auto [p, text] : cases) EXPECT_EQ(clientProtocolName(p), text) << p;
}

TEST(RecordTexts, SmallEnumerationsAndUnknownValues) {
    struct Case {
        std::string (*fn)(uint8_t);
        uint8_t value;
        const char* text;
    };
    const Case cases[] = {
        {anonymityText, 0, "UNKNOWN"},
        {anonymityText, 1, "TRANSPARENT"},
        {anonymityText, 2, "ANONYMOUS"},
        {anonymityText, 4, "HIGH ANONYMOUS"},
        {anonymityText, 3, ""},
        {proxyStateText, 0, "UNKNOWN"},
        {proxyStateText, 4, "GOOD"},
        {proxyStateText, 8, "BAD"},
        {proxyStateText, 32, "CHECKING..."},
        {proxyStateText, 2, ""},
        {chainStateText, 1, "STOPPED"},
        {chainStateText, 2, "RUNNING"},
        {chainStateText, 16, "SHUTDOWN"},
        {chainStateText, 32, "CHECKING..."},
        {chainStateText, 0, ""},
        {eventTypeText, 2, "REQUEST"},
        {eventTypeText, 3, "ERROR"},
        {eventTypeText, 4, "UPDATE"},
        {eventTypeText, 5, "CHECK"},
        {eventTypeText, 1, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.fn(c.value), c.text) << int(c.value);
}

TEST(RecordTexts, SpeedClassBoundaries) {
    const std::pair<uint32_t, const char*> cases[] = {
        {0, "UNKNOWN"},     {1, "HIGH"},      {3999, "HIGH"},
        {4000, "NORMAL"},   {7999, "NORMAL"}, {8000, "AVERAGE"},
        {11999, "AVERAGE"}, {12000, "LOW"},   {0xFFFFFFFFu, "LOW"},
    };
    for (auto [ms, text] : cases) EXPECT_EQ(speedClass(ms), text) << ms;
}

TEST(RecordTexts, LocationTextFollowsDisplayForm) {
    Proxy p(1, "1.2.3.4", 80, 0, 0, 1, 0, 0, "DE", "DEU", "GERMANY", "", "", 0, "", 0, "", 0, "", 0,
            "");
    EXPECT_EQ(locationText(p, 1), "DE");
    EXPECT_EQ(locationText(p, 2), "DEU");
    EXPECT_EQ(locationText(p, 3), "GERMANY");
    EXPECT_EQ(locationText(p, 0), "GERMANY");
    EXPECT_EQ(locationText(p, 7), "GERMANY");
}

TEST(Records, BlankProxyAndCopy) {
    Proxy blank;
    EXPECT_EQ(blank.host, "0.0.0.0");
    EXPECT_EQ(blank.id, 0);
    EXPECT_EQ(blank.port, 0u);
    EXPECT_EQ(blank.randomLinkMarker, 0u);

    Proxy p(7, "10.0.0.1", 3128, kProxyGood, kKindWeb, 1 | 64, kAnonHigh, 1500, "FR", "FRA",
            "FRANCE", "user", "pw", 3, "http://w/p?u=", 1, "pre", 1, "post", 1, "cut");
    EXPECT_EQ(p.inUse.load(), 0);
    EXPECT_EQ(p.randomLinkMarker, 0u);
    p.inUse = 1;
    p.randomLinkMarker = kMarkerPlaceholder;
    p.filter.port = 8080;
    p.cancel = true;
    Proxy c(p);
    EXPECT_EQ(c.id, 7);
    EXPECT_EQ(c.host, "10.0.0.1");
    EXPECT_EQ(c.port, 3128u);
    EXPECT_EQ(c.state.load(), kProxyGood);
    EXPECT_EQ(c.failureCount.load(), 3);
    EXPECT_EQ(c.password, "pw");
    EXPECT_EQ(c.webUrl, "http://w/p?u=");
    EXPECT_EQ(c.removeText, "cut");
    EXPECT_EQ(c.filter.port, 8080u);
    EXPECT_EQ(c.randomLinkMarker, kMarkerPlaceholder);
    EXPECT_FALSE(c.cancel.load());
}

TEST(Records, EventLocalFlag) {
    const struct {
        uint8_t type;
        const char* description;
        int32_t local;
    } cases[] = {
        {kEventRequest, "from: 127.0.0.1:5000\ntarget: x", 1},
        {kEventRequest, "from: 192.168.1.5:5000\ntarget: x", 0},
        {kEventError, "from: 192.168.1.5:5000", 1},
        {kEventCheck, "", 1},
        {kEventUpdate, "anything", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LogEvent(c.type, 0, c.description).local, c.local) << c.description;
}

}  // namespace
}  // namespace orq
