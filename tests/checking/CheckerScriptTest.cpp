// The checker script contract: request bytes, reply judging, anonymity rules, the reading of
// a reply that arrives in pieces, the script's page and the GeoIP country lookup; and the
// hop type choice of the chain checker's walk.

#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "../e2e/E2eHarness.h"
#include "checking/CheckTargets.h"
#include "checking/CheckToken.h"
#include "checking/CheckerScript.h"
#include "checking/GeoIpCountry.h"
#include "core/CountryTable.h"
#include "core/Records.h"
#include "core/Settings.h"
#include "engine/net/ByteBuffer.h"
#include "engine/net/TunnelSocket.h"
#include "fetch/WebFetch.h"

namespace orq::checking {
namespace {

TEST(CheckerScriptTest, Base64OfRfc4648Vectors) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xff\xfe\xfd", "//79"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(base64Encode(in), out) << in;
}

TEST(CheckerScriptTest, RequestIsTheContractByteForByte) {
    Settings settings;
    settings.checkerScriptUrl = "http://checker.example:8080/c.php?x=1";
    settings.checkerLogin = "Aladdin";
    settings.checkerPassword = "open sesame";
    const std::string common =
        "GET http://checker.example:8080/c.php?x=1 HTTP/1.1\r\n"
        "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n"
        "User-Agent: Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.1)\r\n"
        "Host: checker.example\r\n";
    EXPECT_EQ(checkerRequest(settings, "checker.example", false),
              common + "Pragma: no-cache\r\n\r\n");
    EXPECT_EQ(checkerRequest(settings, "checker.example", true),
              common + "Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n" +
                  "Pragma: no-cache\r\n\r\n");
}

TEST(CheckerScriptTest, ScriptUrlNeedsAHost) {
    ScriptAddress a;
    EXPECT_TRUE(parseScriptUrl("http://example.org/check.php", a));
    EXPECT_EQ(a.host, "example.org");
    EXPECT_EQ(a.port, 80u);
    EXPECT_TRUE(parseScriptUrl("http://10.0.0.1:8080/", a));
    EXPECT_EQ(a.port, 8080u);
    EXPECT_TRUE(parseScriptUrl("https://example.org", a));
    EXPECT_EQ(a.port, 443u);
    for (const char* bad :
         {"http://", "example.org/check.php", "http:///x", "", "http://host:99999/"}) {
        EXPECT_FALSE(parseScriptUrl(bad, a)) << bad;
    }
}

TEST(CheckerScriptTest, OnlyTheScriptsOwnReplyCounts) {
    const std::string page = std::string(kCheckerMarker) + "\n";
    EXPECT_TRUE(isCheckerReply("HTTP/1.1 200 OK\r\n\r\n" + page));
    EXPECT_FALSE(isCheckerReply("HTTP/1.1 200 OK\r\n\r\n<html>portal</html>"));
    EXPECT_FALSE(isCheckerReply("HTTP/1.1 403 Forbidden\r\n\r\n" + page));
    EXPECT_FALSE(isCheckerReply("<html>HTTP/1.1 200 OK " + page));
}

TEST(CheckerScriptTest, AnonymityRules) {
    Settings settings;
    settings.publicLocalAddresses = std::vector<std::string>{"198.51.100.7"};
    settings.tunnelAddress = "203.0.113.9";
    const std::string head = "HTTP/1.1 200 OK\r\n\r\n" + std::string(kCheckerMarker) + "\n";
    struct Case {
        std::string body;
        bool tunnel;
        uint8_t expected;
    };
    const Case cases[] = {
        {"HTTP_X_FORWARDED_FOR = 10.0.0.1\n", false, kAnonTransparent},
        {"HTTP_VIA = 1.1 cache\nREMOTE_ADDR = 198.51.100.7\n", false, kAnonTransparent},
        {"HTTP_VIA = 1.1 cache\n", false, kAnonAnonymous},
        {"HTTP_FORWARDED = for=x\n", false, kAnonAnonymous},
        {"HTTP_PROXY_CONNECTION = keep-alive\n", false, kAnonAnonymous},
        {"REMOTE_ADDR = 192.0.2.1\n", false, kAnonHigh},
        // The tunnel's address counts only while the tunnel is used.
        {"REMOTE_ADDR = 203.0.113.9\n", false, kAnonHigh},
        {"REMOTE_ADDR = 203.0.113.9\n", true, kAnonTransparent},
    };
    for (const Case& c : cases) {
        settings.useProxyTunnel = c.tunnel;
        EXPECT_EQ(classifyAnonymity(head + c.body, settings), c.expected) << c.body;
    }
}

TEST(CheckerScriptTest, PageListsTheProxyHeadersAndTheCountry) {
    const std::string page = checkerPage(
        {{"HTTP_HOST", "x"}, {"HTTP_VIA", "1.1 tinyproxy"}, {"HTTP_X_FORWARDED_FOR", "10.1.1.1"}},
        "192.0.2.4", "276");
    EXPECT_EQ(page, std::string(kCheckerMarker) +
                        "\nHTTP_X_FORWARDED_FOR = 10.1.1.1\nHTTP_VIA = 1.1 tinyproxy\n"
                        "REMOTE_ADDR = 192.0.2.4\n COUNTRY==276\n");
    EXPECT_EQ(countryCodeFromReply(page), "276");
    EXPECT_EQ(checkerPage({}, "192.0.2.4", "").find("COUNTRY"), std::string::npos);
}

TEST(CheckerScriptTest, PageEchoesATokenAndNothingElseInItsPlace) {
    const std::string token = newCheckToken();
    EXPECT_TRUE(looksLikeCheckToken(token));
    EXPECT_NE(newCheckToken(), token);
    const std::string page = checkerPage({{"HTTP_X_CHECK_TOKEN", token}}, "192.0.2.4", "");
    EXPECT_EQ(scriptPageValue(page, "HTTP_X_CHECK_TOKEN"), token);
    EXPECT_TRUE(isScriptPageForm(page));
    // A stranger's text in the header is not repeated.
    EXPECT_EQ(checkerPage({{"HTTP_X_CHECK_TOKEN", "<script>alert(1)</script>"}}, "192.0.2.4", "")
                  .find("script>"),
              std::string::npos);
}

// What a reply through a proxy says of the page: made for this request, a page of the
// proxy's own, another request's (a cache) or changed on the way.
TEST(CheckerScriptTest, VerdictOfAReplyByItsToken) {
    Settings settings;
    settings.publicLocalAddresses = std::vector<std::string>{};
    const std::string token = newCheckToken(), old = newCheckToken();
    const std::string agent = "\"User-Agent\": \"" + std::string(kCheckerUserAgent) + "\"";
    auto script = [](const std::string& extra) {
        return std::string(kCheckerMarker) + "\n" + extra + "REMOTE_ADDR = 192.0.2.4\n";
    };
    auto judge = [&](const std::string& t) {
        return "{\"headers\": {" + agent + ", \"X-Check-Token\": \"" + t +
               "\"}, \"origin\": \"192.0.2.4\"}";
    };
    struct Case {
        const char* name;
        std::string body;
        std::string asked;  // the token the target is known to echo; empty: not asked
        bool http;
        PageVerdict verdict;
    };
    const Case cases[] = {
        {"script", script("HTTP_X_CHECK_TOKEN = " + token + "\n"), token, true,
         PageVerdict::Genuine},
        {"script without it", script(""), token, true, PageVerdict::NoToken},
        {"script, old token", script("HTTP_X_CHECK_TOKEN = " + old + "\n"), token, true,
         PageVerdict::StaleToken},
        {"script with an ad", script("HTTP_X_CHECK_TOKEN = " + token + "\n<script src=x>\n"), token,
         true, PageVerdict::Changed},
        {"script not asked", script(""), "", true, PageVerdict::Genuine},
        {"judge", judge(token), token, true, PageVerdict::Genuine},
        {"judge, old token", judge(old), token, true, PageVerdict::StaleToken},
        {"judge broken by an ad", judge(token) + "<script>", token, false, PageVerdict::Changed},
        {"portal", "<html>log in</html>", token, false, PageVerdict::Genuine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fetch::FetchResult result;
        result.status = 200;
        result.head = "HTTP/1.1 200 OK\r\n\r\n";
        result.body = c.body;
        const CheckReply reply = judgeReply(result, settings, c.asked);
        EXPECT_EQ(reply.http, c.http);
        EXPECT_EQ(reply.verdict, c.verdict);
        EXPECT_EQ(reply.exitAddress, c.http ? "192.0.2.4" : "");
    }
}

// Proxies often send the header block and the body in separate pieces; the reply is read
// until its framing says it is complete.
TEST(CheckerScriptTest, ReplyInPiecesIsReadWhole) {
    const std::string body = std::string(kCheckerMarker) + "\nREMOTE_ADDR = 127.0.0.1\n";
    auto hex = [](size_t n) {
        char text[16];
        std::snprintf(text, sizeof text, "%zx", n);
        return std::string(text);
    };
    const std::vector<std::vector<std::string>> replies = {
        {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n", body},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n",
         "10\r\n" + body.substr(0, 16) + "\r\n", "",
         hex(body.size() - 16) + "\r\n" + body.substr(16) + "\r\n0\r\n\r\n"},
        {"HTTP/1.0 200 OK\r\n\r\n", body.substr(0, 5), body.substr(5), ""},  // until close
    };
    Settings settings;
    settings.chainTimeout = 5;
    for (const auto& pieces : replies) {
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        engine::TunnelSocket socket(&settings);
        socket.attach(fds[0]);
        std::thread peer([&] {
            for (const auto& piece : pieces) {
                if (!piece.empty()) ::send(fds[1], piece.data(), piece.size(), 0);
                // Each piece arrives on its own: the next is sent once the reader has taken
                // every byte of this one (what the socket still holds for it is 0).
                EXPECT_TRUE(test::pollUntil([&] {
                    int unread = 0;
                    return ::ioctl(fds[1], SIOCOUTQ, &unread) == 0 && unread == 0;
                }));
            }
            ::shutdown(fds[1], SHUT_WR);
        });
        engine::ByteBuffer reply;
        EXPECT_GT(receiveScriptReply(socket, reply), 0);
        peer.join();
        ::close(fds[1]);
        EXPECT_TRUE(isCheckerReply(reply.view())) << reply.view();
        EXPECT_NE(reply.view().find("REMOTE_ADDR"), std::string::npos) << reply.view();
    }
}

// A database file of the Debian package's format, written here: 8.0.0.0/8 is US, every other
// address unknown (five nodes down the first five bits, 00001...).
TEST(CheckerScriptTest, GeoIpCountryOfADatabaseFile) {
    constexpr uint32_t kBegin = 16776960;  // records from here on are countries
    auto record = [](uint32_t x) {
        return std::string{char(x & 255), char((x >> 8) & 255), char((x >> 16) & 255)};
    };
    std::string tree;
    for (uint32_t node = 1; node <= 4; ++node) tree += record(node) + record(kBegin);
    tree += record(kBegin) + record(kBegin + 225) + "\xff\xff\xff\x01";
    orq::test::TempDir dir;
    const std::string path = dir.file("GeoIP.dat");
    std::ofstream(path, std::ios::binary) << tree;
    GeoIpCountry geoip;
    ASSERT_TRUE(geoip.load(path));
    EXPECT_EQ(geoip.countryCode2(0x08080808), "US");  // 8.8.8.8
    EXPECT_EQ(geoip.countryCode2(0x7F000001), "");    // loopback
    EXPECT_EQ(geoip.countryCode2(0xC0A80001), "");    // 192.168.0.1
    EXPECT_FALSE(geoip.load(dir.file("missing.dat")));
}

// A tree of three nodes: 1... is US, 00... is DE, 010... unknown, 011... GB.
TEST(CheckerScriptTest, GeoIpTreeWalk) {
    constexpr uint32_t kBegin = 16776960;
    auto record = [](uint32_t x) {
        return std::string{char(x & 255), char((x >> 8) & 255), char((x >> 16) & 255)};
    };
    const std::string tree = record(1) + record(kBegin + 225) + record(kBegin + 56) + record(2) +
                             record(kBegin) + record(kBegin + 77) + "\xff\xff\xff\x01";
    GeoIpCountry geoip;
    ASSERT_TRUE(geoip.loadFromBytes(tree));
    EXPECT_EQ(geoip.countryCode2(0x80000000), "US");
    EXPECT_EQ(geoip.countryCode2(0x3FFFFFFF), "DE");
    EXPECT_EQ(geoip.countryCode2(0x40000000), "");
    EXPECT_EQ(geoip.countryCode2(0x60000000), "GB");
}

TEST(CheckerScriptTest, DamagedGeoIpDataNeverReadsOutOfBounds) {
    GeoIpCountry geoip;
    EXPECT_FALSE(geoip.loadFromBytes(""));
    EXPECT_EQ(geoip.countryCode2(0x08080808), "");
    // A tree of six bytes whose records point past the end.
    ASSERT_TRUE(geoip.loadFromBytes(std::string("\x10\x00\x00\x20\x00\x00", 6)));
    EXPECT_EQ(geoip.countryCode2(0x08080808), "");
    EXPECT_EQ(geoip.countryCode2(0xF8080808), "");
    // A database of another edition (type byte 2 after the marker) is refused.
    EXPECT_FALSE(geoip.loadFromBytes(std::string(12, '\0') + "\xff\xff\xff\x02"));
    EXPECT_EQ(geoIpIndexToCode2(225), "US");
    EXPECT_EQ(geoIpIndexToCode2(0), "");
    EXPECT_EQ(geoIpIndexToCode2(100000), "");
}

}  // namespace
}  // namespace orq::checking
