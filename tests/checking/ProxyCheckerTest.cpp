// The proxy checker against real proxies on loopback, with orvandelquistram-checker as the
// checker script.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "CheckFixture.h"
#include "CheckPeers.h"
#include "checking/ProxyChecker.h"
#include "engine/net/TunnelSocket.h"

namespace orq::test {
namespace {

using checking::ProxyChecker;

class ProxyCheckerTest : public CheckFixture {
protected:
    ProxyCheckerTest() { settings.checkerScriptUrl = script.url(); }

    bool checkProxy(Proxy& proxy) {
        ProxyChecker checker(settings, countries, &log);
        engine::TunnelSocket socket(&settings);
        return checker.checkOneProxy(proxy, socket);
    }

    CheckerScriptServer script{{"--country-code", "276"}};
};

TEST_F(ProxyCheckerTest, TinyproxyServesHttpAndHttpsAndIsAnonymousByItsViaHeader) {
    Tinyproxy tinyproxy;
    auto proxy = proxyAt(tinyproxy.port());
    proxy->failureCount = 5;
    proxy->locationName = "Elsewhere";

    ASSERT_TRUE(checkProxy(*proxy));
    EXPECT_EQ(proxy->types, kTypeHttp | kTypeHttps);
    EXPECT_EQ(proxy->anonymity, kAnonAnonymous);
    EXPECT_EQ(proxy->state.load(), kProxyGood);
    EXPECT_GT(proxy->responseTime, 0u);
    EXPECT_EQ(proxy->failureCount.load(), 0);
    // The script reported 276: the three forms of the canonical row.
    EXPECT_EQ(proxy->locationCode2, "DE");
    EXPECT_EQ(proxy->locationCode3, "DEU");
    EXPECT_EQ(proxy->locationName, "Germany");

    const auto checks = eventsOfType(kEventCheck);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_NE(checks[0].description.find("127.0.0.1:" + std::to_string(tinyproxy.port()) +
                                         " (HTTP,HTTPS)"),
              std::string::npos)
        << checks[0].description;
    EXPECT_NE(checks[0].description.find("ANONYMOUS"), std::string::npos);
}

// Anonymity as the script sees each peer. Tinyproxy's outgoing address is moved to
// 127.0.0.5 where the case calls that address one of the user's own.
TEST_F(ProxyCheckerTest, AnonymityOfHttpPeers) {
    struct Case {
        const char* name;
        std::function<std::pair<std::shared_ptr<void>, uint16_t>()> start;
        std::vector<std::string> publicAddresses;
        uint8_t expected;
    };
    auto tiny = [](std::vector<std::string> lines) {
        return [lines] {
            auto t = std::make_shared<Tinyproxy>(lines);
            return std::make_pair(std::shared_ptr<void>(t), t->port());
        };
    };
    auto fake = [](std::string headers) {
        return [headers] {
            auto f = std::make_shared<FakeProxy>(FakeProxy::Mode::Forward, headers);
            return std::make_pair(std::shared_ptr<void>(f), f->port());
        };
    };
    const Case cases[] = {
        {"stealth tinyproxy", tiny({"DisableViaHeader Yes", "XTinyproxy No"}), {}, kAnonHigh},
        {"Via and the user's own address",
         tiny({"Bind 127.0.0.5"}),
         {"127.0.0.5"},
         kAnonTransparent},
        {"X-Forwarded-For", fake("X-Forwarded-For: 10.9.8.7\r\n"), {}, kAnonTransparent},
        {"Forwarded", fake("Forwarded: for=unknown\r\n"), {}, kAnonAnonymous},
        {"Proxy-Connection", fake("Proxy-Connection: keep-alive\r\n"), {}, kAnonAnonymous},
        {"no proxy header", fake(""), {}, kAnonHigh},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.publicLocalAddresses = c.publicAddresses;
        auto [peer, port] = c.start();
        auto proxy = proxyAt(port);
        ASSERT_TRUE(checkProxy(*proxy));
        EXPECT_TRUE(proxy->types & kTypeHttp);
        EXPECT_EQ(proxy->anonymity, c.expected);
    }
}

TEST_F(ProxyCheckerTest, SocksPeers) {
    Danted danted;
    Microsocks open;
    Microsocks locked("alice", "secret");

    auto viaDanted = proxyAt(danted.port());
    ASSERT_TRUE(checkProxy(*viaDanted));
    EXPECT_TRUE(viaDanted->types & kTypeSocks4);
    EXPECT_TRUE(viaDanted->types & kTypeSocks5);
    EXPECT_FALSE(viaDanted->types & (kTypeHttp | kTypeHttps));
    EXPECT_EQ(viaDanted->anonymity, kAnonHigh);
    EXPECT_GT(viaDanted->responseTime, 0u);

    auto viaMicrosocks = proxyAt(open.port());
    ASSERT_TRUE(checkProxy(*viaMicrosocks));
    EXPECT_EQ(viaMicrosocks->types, kTypeSocks5);
    EXPECT_EQ(viaMicrosocks->state.load(), kProxyGood);

    auto withPassword = proxyAt(locked.port(), "alice", "secret");
    ASSERT_TRUE(checkProxy(*withPassword));
    EXPECT_EQ(withPassword->types, kTypeSocks5Auth);

    // No password in the list: the greeting alone shows the proxy wants user/password.
    auto withoutPassword = proxyAt(locked.port());
    ASSERT_TRUE(checkProxy(*withoutPassword));
    EXPECT_EQ(withoutPassword->types, kTypeSocks5Auth);
    EXPECT_EQ(withoutPassword->anonymity, kAnonHigh);
}

TEST_F(ProxyCheckerTest, ProxiesThatAreNotTheCheckerScriptBecomeBad) {
    FakeProxy portal(FakeProxy::Mode::OkWithoutMarker);
    SilentPeer silent;
    const DeadPort refusing;
    const uint16_t dead = refusing.port();
    // HTTP and HTTPS only, so the silent proxy costs two time-outs, not six.
    setSwitches(1, 1, 0, 0, 0, 0);
    for (uint16_t port : {portal.port(), silent.port(), dead}) {
        SCOPED_TRACE(port);
        auto proxy = proxyAt(port);
        proxy->anonymity = kAnonHigh;
        proxy->responseTime = 77;
        proxy->types = kTypeHttp;
        EXPECT_FALSE(checkProxy(*proxy));
        EXPECT_EQ(proxy->state.load(), kProxyBad);
        EXPECT_EQ(proxy->types, 0);
        EXPECT_EQ(proxy->responseTime, 0u);
        EXPECT_EQ(proxy->anonymity, kAnonUnknown);
    }
    EXPECT_GE(portal.connections(), 1);
    EXPECT_TRUE(eventsOfType(kEventCheck).empty());
}

// A proxy that only tunnels is kept as a working proxy: CONNECT adds no headers, so it is
// HIGH ANONYMOUS, like every other proxy without the HTTP type.
TEST_F(ProxyCheckerTest, TunnelOnlyProxyIsGoodAndHighAnonymous) {
    FakeProxy tunnel(FakeProxy::Mode::TunnelOnly);
    auto proxy = proxyAt(tunnel.port());
    ASSERT_TRUE(checkProxy(*proxy));
    EXPECT_EQ(proxy->types, kTypeHttps);
    EXPECT_EQ(proxy->anonymity, kAnonHigh);
    EXPECT_EQ(proxy->state.load(), kProxyGood);
    EXPECT_GT(proxy->responseTime, 0u);
}

TEST_F(ProxyCheckerTest, NothingToFindMakesEveryCheckFail) {
    Tinyproxy tinyproxy;
    struct Case {
        const char* name;
        std::function<void()> prepare;
    };
    const Case cases[] = {
        {"all switches off", [&] { setSwitches(0, 0, 0, 0, 0, 0); }},
        {"script URL without a slash after the host",
         [&] { settings.checkerScriptUrl = "http://127.0.0.1:" + std::to_string(script.port()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        auto proxy = proxyAt(tinyproxy.port());
        EXPECT_FALSE(checkProxy(*proxy));
        EXPECT_EQ(proxy->state.load(), kProxyBad);
    }
}

TEST_F(ProxyCheckerTest, WebProxiesAndRandomLinkPlaceholdersAreLeftAlone) {
    auto web = proxyAt(1);
    web->types = kTypeCgi;
    web->kind = kKindWeb;
    web->state = kProxyGood;
    web->responseTime = 123;
    EXPECT_FALSE(checkProxy(*web));
    EXPECT_EQ(web->types, kTypeCgi);
    EXPECT_EQ(web->state.load(), kProxyGood);
    EXPECT_EQ(web->responseTime, 123u);

    auto placeholder = proxyAt(0);
    placeholder->host = "0.0.0.0";
    placeholder->randomLinkMarker = kMarkerPlaceholder;
    EXPECT_FALSE(checkProxy(*placeholder));
    EXPECT_EQ(placeholder->state.load(), kProxyUnknown);
    EXPECT_TRUE(events.snapshot().empty());
}

TEST_F(ProxyCheckerTest, BasicAuthenticationTowardsTheScript) {
    CheckerScriptServer locked({"--auth", "checker:pa:ss"});
    settings.checkerScriptUrl = locked.url();
    Tinyproxy tinyproxy;
    setSwitches(1, 0, 0, 0, 0, 0);

    auto refused = proxyAt(tinyproxy.port());
    EXPECT_FALSE(checkProxy(*refused)) << "the script answered 401 without authorization";

    settings.checkerAuthentication = 1;
    settings.checkerLogin = "checker";
    settings.checkerPassword = "pa:ss";
    auto admitted = proxyAt(tinyproxy.port());
    ASSERT_TRUE(checkProxy(*admitted));
    EXPECT_EQ(admitted->types, kTypeHttp);

    // The same credentials read from a file.
    TempDir dir;
    writeText(dir.file("auth"), "checker:pa:ss\n");
    CheckerScriptServer fromFile({"--auth-file", dir.file("auth")});
    settings.checkerScriptUrl = fromFile.url();
    auto viaFile = proxyAt(tinyproxy.port());
    ASSERT_TRUE(checkProxy(*viaFile));
    settings.checkerPassword = "wrong";
    auto wrong = proxyAt(tinyproxy.port());
    EXPECT_FALSE(checkProxy(*wrong));
}

TEST_F(ProxyCheckerTest, ChecksGoThroughTheProxyTunnel) {
    Danted tunnel;
    Tinyproxy tinyproxy;
    settings.useProxyTunnel = 1;
    settings.tunnelHost = "127.0.0.1";
    settings.tunnelPort = tunnel.port();
    settings.tunnelType = kTypeSocks5;
    auto proxy = proxyAt(tinyproxy.port());
    ASSERT_TRUE(checkProxy(*proxy));
    EXPECT_EQ(proxy->types, kTypeHttp | kTypeHttps);

    // A tunnel that is not there fails every check.
    settings.tunnelPort = freeLoopbackPort();
    auto unreachable = proxyAt(tinyproxy.port());
    EXPECT_FALSE(checkProxy(*unreachable));
}

}  // namespace
}  // namespace orq::test
