#include <gtest/gtest.h>

#include <string>

#include "engine/ClientProtocol.h"

using namespace orq::engine;

namespace {
std::string bytes(std::initializer_list<int> b) {
    std::string s;
    for (int c : b) s.push_back(static_cast<char>(c));
    return s;
}
}  // namespace

struct RecogniseCase {
    std::string first;
    uint8_t expected;
};

class Recognise : public testing::TestWithParam<RecogniseCase> {};

TEST_P(Recognise, ByFirstBytes) {
    EXPECT_EQ(recogniseProtocol(GetParam().first), GetParam().expected) << GetParam().first;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Recognise,
    testing::Values(RecogniseCase{"GET http://a/ HTTP/1.1\r\n", kProtoHttp},
                    RecogniseCase{"HEAD http://a/ HTTP/1.1\r\n", kProtoHttp},
                    RecogniseCase{"POST x", kProtoHttp}, RecogniseCase{"PUT x", kProtoHttp},
                    RecogniseCase{"OPTIONS x", kProtoHttp}, RecogniseCase{"DELETE x", kProtoHttp},
                    RecogniseCase{"TRACE x", kProtoHttp},
                    RecogniseCase{"get http://a/ HTTP/1.1", kProtoNone},  // methods are upper case
                    RecogniseCase{"GET", kProtoNone},                     // the space is part of it
                    RecogniseCase{"PATCH x", kProtoNone},
                    RecogniseCase{"CONNECT a:443 HTTP/1.1\r\n", kProtoHttps},
                    RecogniseCase{bytes({4, 1, 0, 80, 10, 0, 0, 1, 0}), kProtoSocks4},
                    RecogniseCase{bytes({4, 1, 0, 80, 0, 0, 0, 5, 0, 'a', 0}), kProtoSocks4a},
                    RecogniseCase{bytes({4, 2, 0, 80, 10, 0, 0, 1, 0}), kProtoNone},  // BIND
                    RecogniseCase{bytes({5, 1, 0}), kProtoSocks5},
                    RecogniseCase{bytes({5, 1, 2}), kProtoSocks5Auth},
                    RecogniseCase{bytes({5, 2, 0, 2}), kProtoSocks5Either},
                    RecogniseCase{bytes({5, 2, 2, 0}), kProtoSocks5Either},
                    RecogniseCase{bytes({5, 2, 0, 1}), kProtoSocks5},  // GSS-API offered too
                    RecogniseCase{bytes({5, 3, 0, 1, 2}), kProtoSocks5Either},
                    RecogniseCase{bytes({5, 2, 1, 2}), kProtoSocks5Auth},
                    RecogniseCase{bytes({5, 1, 1}), kProtoNone},  // only GSS-API
                    RecogniseCase{bytes({5, 0}), kProtoNone},
                    RecogniseCase{bytes({5, 3, 1}), kProtoNone},  // methods cut short
                    RecogniseCase{bytes({5, 1}), kProtoNone}, RecogniseCase{bytes({5}), kProtoNone},
                    RecogniseCase{"", kProtoNone}, RecogniseCase{bytes({0x16, 3, 1}), kProtoNone}));

struct HttpCase {
    const char* request;
    bool ok;
    const char* host;
    uint32_t port;
    const char* text;
};

class HttpTarget : public testing::TestWithParam<HttpCase> {};

TEST_P(HttpTarget, AbsoluteFormOnly) {
    const HttpCase& c = GetParam();
    ParsedTarget t;
    ASSERT_EQ(parseHttpTarget(c.request, t), c.ok) << c.request;
    if (!c.ok) return;
    EXPECT_EQ(t.host, c.host);
    EXPECT_EQ(t.port, c.port);
    EXPECT_EQ(t.text, c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HttpTarget,
    testing::Values(
        HttpCase{"GET http://example.com/a/b HTTP/1.1\r\n", true, "example.com", 80,
                 "http://example.com/a/b"},
        HttpCase{"GET http://h:8080/ HTTP/1.1\r\n", true, "h", 8080, "http://h:8080/"},
        HttpCase{"GET /index.html HTTP/1.1\r\n", false, "", 0, ""},  // path only
        HttpCase{"GET http://h HTTP/1.1\r\n", false, "", 0, ""},     // no "/" after host
        HttpCase{"GET http:/// HTTP/1.1\r\n", false, "", 0, ""},     // empty host
        HttpCase{"GET http://h:/ HTTP/1.1\r\n", false, "", 0, ""},   // no port digits
        HttpCase{"GET http://h:99999/ HTTP/1.1\r\n", false, "", 0, ""},
        HttpCase{"GET http://[::1]:8080/ HTTP/1.1\r\n", true, "::1", 8080, "http://[::1]:8080/"},
        HttpCase{"GET http://[fd00::2]/x HTTP/1.1\r\n", true, "fd00::2", 80, "http://[fd00::2]/x"},
        HttpCase{"GET http://[::1/ HTTP/1.1\r\n", false, "", 0, ""},   // unclosed
        HttpCase{"GET http://[a.b]/ HTTP/1.1\r\n", false, "", 0, ""},  // not IPv6
        HttpCase{"GET http://[::1]x/ HTTP/1.1\r\n", false, "", 0, ""},
        HttpCase{"GET  HTTP/1.1\r\n", false, "", 0, ""},  // empty URL
        HttpCase{"GET http://h/", false, "", 0, ""}));    // no second space

TEST(ConnectTarget, HostAndPort) {
    ParsedTarget t;
    ASSERT_TRUE(parseConnectTarget("CONNECT example.com:443 HTTP/1.1\r\nHost: x\r\n\r\n", t));
    EXPECT_EQ(t.host, "example.com");
    EXPECT_EQ(t.port, 443u);
    EXPECT_EQ(t.text, "example.com:443");
    EXPECT_FALSE(parseConnectTarget("CONNECT :443 HTTP/1.1\r\n", t));
    EXPECT_FALSE(parseConnectTarget("CONNECT example.com HTTP/1.1\r\n", t));
    EXPECT_FALSE(parseConnectTarget("CONNECT example.com:443", t));
    ASSERT_TRUE(parseConnectTarget("CONNECT [::1]:8443 HTTP/1.1\r\n\r\n", t));
    EXPECT_EQ(t.host, "::1");
    EXPECT_EQ(t.port, 8443u);
    EXPECT_EQ(t.text, "[::1]:8443");
    EXPECT_FALSE(parseConnectTarget("CONNECT [::1] HTTP/1.1\r\n", t));
    EXPECT_FALSE(parseConnectTarget("CONNECT ::1:443 HTTP/1.1\r\n", t));
    EXPECT_FALSE(parseConnectTarget("CONNECT []:443 HTTP/1.1\r\n", t));
}

TEST(SocksTargets, Socks4AndSocks4a) {
    ParsedTarget t;
    ASSERT_TRUE(parseSocks4Target(bytes({4, 1, 0x1f, 0x90, 10, 0, 0, 1, 0}), t));
    EXPECT_EQ(t.host, "10.0.0.1");
    EXPECT_EQ(t.port, 8080u);
    EXPECT_EQ(t.text, "10.0.0.1:8080");
    EXPECT_FALSE(parseSocks4Target(bytes({4, 1, 0, 80, 10, 0, 0}), t));  // cut short

    std::string a = bytes({4, 1, 0, 80, 0, 0, 0, 5, 0}) + std::string("localhost") + '\0';
    ASSERT_TRUE(parseSocks4aTarget(a, t));
    EXPECT_EQ(t.host, "localhost");
    EXPECT_EQ(t.text, "localhost:80");
    // A user id before the host name is skipped.
    std::string withUser = bytes({4, 1, 0, 80, 0, 0, 0, 1}) + std::string("bob") + '\0' +
                           std::string("example.org") + '\0';
    ASSERT_TRUE(parseSocks4aTarget(withUser, t));
    EXPECT_EQ(t.host, "example.org");
    // Host without its terminating zero, or empty.
    EXPECT_FALSE(parseSocks4aTarget(bytes({4, 1, 0, 80, 0, 0, 0, 1, 0, 'a'}), t));
    EXPECT_FALSE(parseSocks4aTarget(bytes({4, 1, 0, 80, 0, 0, 0, 1, 0, 0}), t));
}

TEST(SocksTargets, Socks5Request) {
    ParsedTarget t;
    const std::string ipv4 = bytes({5, 1, 0, 1, 127, 0, 0, 1, 0x01, 0xbb});
    EXPECT_EQ(socks5RequestLength(ipv4.substr(0, 3)), 0);
    EXPECT_EQ(socks5RequestLength(ipv4), 10);
    ASSERT_TRUE(parseSocks5Request(ipv4, t));
    EXPECT_EQ(t.host, "127.0.0.1");
    EXPECT_EQ(t.port, 443u);
    EXPECT_FALSE(parseSocks5Request(ipv4.substr(0, 9), t));

    const std::string name = bytes({5, 1, 0, 3, 4}) + "host" + bytes({0, 80});
    EXPECT_EQ(socks5RequestLength(name), 11);
    ASSERT_TRUE(parseSocks5Request(name, t));
    EXPECT_EQ(t.text, "host:80");
    EXPECT_FALSE(parseSocks5Request(name.substr(0, 10), t));

    const std::string ipv6 = bytes({5, 1, 0, 4}) + std::string(15, '\0') + bytes({1, 0x1f, 0x90});
    EXPECT_EQ(socks5RequestLength(ipv6.substr(0, 4)), 22);
    EXPECT_FALSE(parseSocks5Request(ipv6.substr(0, 21), t));
    ASSERT_TRUE(parseSocks5Request(ipv6, t));
    EXPECT_EQ(t.host, "::1");
    EXPECT_EQ(t.port, 8080u);
    EXPECT_EQ(t.text, "[::1]:8080");
    // An IPv4 address in IPv6 form is that IPv4 address.
    const std::string mapped =
        bytes({5, 1, 0, 4}) + std::string(10, '\0') + bytes({255, 255, 127, 0, 0, 1, 0, 80});
    ASSERT_TRUE(parseSocks5Request(mapped, t));
    EXPECT_EQ(t.text, "127.0.0.1:80");

    const std::string unknownType = bytes({5, 1, 0, 2}) + std::string(18, '\1');
    EXPECT_EQ(socks5RequestLength(unknownType), -1);
    EXPECT_FALSE(parseSocks5Request(unknownType, t));
}

TEST(SocksTargets, Socks5AuthSubnegotiationLength) {
    EXPECT_EQ(socks5AuthLength(""), 0);
    EXPECT_EQ(socks5AuthLength(bytes({1, 3, 'b', 'o'})), 0);
    EXPECT_EQ(socks5AuthLength(bytes({1, 3, 'b', 'o', 'b', 2, 'p', 'w'})), 8);
    EXPECT_EQ(socks5AuthLength(bytes({2, 3})), -1);
}

TEST(FirstMessage, ReadWholeAndNoFurther) {
    const std::string get = "GET http://a/ HTTP/1.1\r\nHost: a\r\n\r\n";
    const std::string socks4a =
        bytes({4, 1, 0, 80, 0, 0, 0, 1}) + "me" + bytes({0}) + "host" + bytes({0});
    struct Case {
        const char* what;
        std::string bytes;
        FirstMessage state;
        size_t length;
    };
    const std::vector<Case> cases = {
        {"nothing yet", "", FirstMessage::Incomplete, 0},
        {"method cut short", "GE", FirstMessage::Incomplete, 0},
        {"connect cut short", "CONN", FirstMessage::Incomplete, 0},
        {"head without its blank line", get.substr(0, 30), FirstMessage::Incomplete, 0},
        {"head and body", get + "body", FirstMessage::Complete, get.size()},
        {"bare line feeds", "GET http://a/ HTTP/1.0\n\nx", FirstMessage::Complete, 24},
        {"connect and tunnel data", "CONNECT a:443 HTTP/1.1\r\n\r\n\x16\x03",
         FirstMessage::Complete, 26},
        {"lower-case method", "get http://a/ HTTP/1.1\r\n\r\n", FirstMessage::Unknown, 0},
        {"socks4 before the user id ends", bytes({4, 1, 0, 80, 10, 0, 0, 1, 'm'}),
         FirstMessage::Incomplete, 0},
        {"socks4 and data", bytes({4, 1, 0, 80, 10, 0, 0, 1, 0}) + "GET", FirstMessage::Complete,
         9},
        {"socks4a before the name ends", socks4a.substr(0, 13), FirstMessage::Incomplete, 0},
        {"socks4a and data", socks4a + "x", FirstMessage::Complete, socks4a.size()},
        {"socks4 bind", bytes({4, 2, 0, 80, 10, 0, 0, 1, 0}), FirstMessage::Unknown, 0},
        {"socks5 version only", bytes({5}), FirstMessage::Incomplete, 0},
        {"socks5 methods not all here", bytes({5, 2, 0}), FirstMessage::Incomplete, 0},
        {"socks5 greeting and request", bytes({5, 1, 0, 5, 1, 0, 1}), FirstMessage::Complete, 3},
        {"socks5 gssapi only", bytes({5, 1, 1}), FirstMessage::Unknown, 0},
    };
    for (const auto& c : cases) {
        const FirstMessageScan scan = scanFirstMessage(c.bytes, 4096);
        EXPECT_EQ(scan.state, c.state) << c.what;
        if (c.state == FirstMessage::Complete) {
            EXPECT_EQ(scan.length, c.length) << c.what;
        }
    }
    // Over the limit: a request line that never ends, or headers that never do.
    EXPECT_EQ(scanFirstMessage("GET http://a/" + std::string(100, 'a'), 64).state,
              FirstMessage::LineTooLong);
    EXPECT_EQ(scanFirstMessage("GET http://a/ HTTP/1.1\r\nX: " + std::string(100, 'a'), 64).state,
              FirstMessage::HeadTooLong);
    EXPECT_EQ(scanFirstMessage(bytes({4, 1, 0, 80, 10, 0, 0, 1}) + std::string(100, 'u'), 64).state,
              FirstMessage::Unknown);
}

TEST(SocksTargets, Socks5ServesConnectForPlausibleNamesOnly) {
    const std::string name = "localhost" + bytes({0}) + "evil";
    struct Case {
        const char* what;
        std::string request;
        uint8_t refusal;
    };
    const std::vector<Case> cases = {
        {"connect", bytes({5, 1, 0, 1, 127, 0, 0, 1, 0, 80}), kSocks5Succeeded},
        {"bind", bytes({5, 2, 0, 1, 127, 0, 0, 1, 0, 80}), kSocks5CommandNotSupported},
        {"udp associate", bytes({5, 3, 0, 1, 127, 0, 0, 1, 0, 80}), kSocks5CommandNotSupported},
        {"command 0", bytes({5, 0, 0, 1, 127, 0, 0, 1, 0, 80}), kSocks5CommandNotSupported},
        {"command 255", bytes({5, 255, 0, 1, 127, 0, 0, 1, 0, 80}), kSocks5CommandNotSupported},
        {"version 4", bytes({4, 1, 0, 1, 127, 0, 0, 1, 0, 80}), kSocks5GeneralFailure},
        {"ipv6", bytes({5, 1, 0, 4}) + std::string(18, '\1'), kSocks5Succeeded},
        {"address type 2", bytes({5, 1, 0, 2}) + std::string(18, '\1'),
         kSocks5AddressTypeNotSupported},
        {"name with a zero byte", bytes({5, 1, 0, 3, 14}) + name + bytes({0, 80}),
         kSocks5GeneralFailure},
        {"name with a blank", bytes({5, 1, 0, 3, 3}) + "a b" + bytes({0, 80}),
         kSocks5GeneralFailure},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(socks5RequestRefusal(c.request), c.refusal) << c.what;
        ParsedTarget t;
        EXPECT_EQ(parseSocks5Request(c.request, t), c.refusal == kSocks5Succeeded) << c.what;
    }
    EXPECT_EQ(socks5RequestLength(bytes({4, 1, 0})), -1);
    // Names of the other protocols are checked alike.
    ParsedTarget t;
    EXPECT_FALSE(parseSocks4aTarget(bytes({4, 1, 0, 80, 0, 0, 0, 1, 0, 'a', 1, 'b', 0}), t));
    EXPECT_FALSE(parseConnectTarget("CONNECT a\tb:443 HTTP/1.1\r\n", t));
    EXPECT_TRUE(isPlausibleHostName("www.example.test"));
    EXPECT_FALSE(isPlausibleHostName(""));
}
