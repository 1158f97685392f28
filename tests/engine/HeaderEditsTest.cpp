#include <gtest/gtest.h>

#include <vector>

#include "core/Records.h"
#include "engine/net/ByteBuffer.h"
#include "engine/http/HeaderEdits.h"
#include "engine/net/ProxyCredentials.h"
#include "engine/RequestBodyGate.h"

using namespace orq::engine;
using namespace std::string_literals;

namespace {

struct FindCase {
    std::string hay;
    std::string needle;
    size_t from;
    size_t expected;
};

TEST(HeaderEdits, FindIgnoringCase) {
    const FindCase cases[] = {
        {"abc<SCRIPT>", "<script", 0, 3},
        {"abc<ScRiPt>", "<script", 4, kNpos},
        {"aaaab", "aab", 0, 2},
        {"short", "longer needle", 0, kNpos},
        {"abc", "c", 3, kNpos},
        {"abc", "c", 4, kNpos},            // start past the end
        {"x\0<script"s, "<script", 0, 2},  // a zero byte does not end the search
        {"Content-Type: text/html", "CONTENT-TYPE: ", 0, 0},
        {"[\\]^_`", "{|}~", 0, kNpos},  // only letters fold
    };
    for (const auto& c : cases) {
        EXPECT_EQ(findIgnoringCase(c.hay, c.needle, c.from), c.expected) << c.hay;
    }
}

struct BlockCase {
    std::string msg;
    size_t end;
    size_t bodyStart;
    bool complete;
};

TEST(HeaderEdits, HeaderBlockEndsAtFirstBlankLine) {
    const BlockCase cases[] = {
        {"GET / HTTP/1.1\r\nHost: a\r\n\r\nbody\r\n\r\n", 23, 27, true},
        {"GET / HTTP/1.1\nHost: a\n\nbody", 22, 24, true},
        {"GET / HTTP/1.1\r\nHost: a\n\r\nbody", 23, 26, true},
        {"HTTP/1.0 200 OK\r\n\r\n", 15, 19, true},
        {"GET / HTTP/1.1\r\nHost: a\r\n", 25, 25, false},
        {"", 0, 0, false},
    };
    for (const auto& c : cases) {
        const HeaderBlock b = findHeaderBlock(c.msg);
        EXPECT_EQ(b.end, c.end) << c.msg;
        EXPECT_EQ(b.bodyStart, c.bodyStart) << c.msg;
        EXPECT_EQ(b.complete, c.complete) << c.msg;
    }
}

struct EditCase {
    const char* what;
    std::string before;
    std::string after;
};

TEST(HeaderEdits, RemoveHeaderTakesOnlyAWholeHeaderLine) {
    const std::string name = "User-Agent";
    const EditCase cases[] = {
        {"first of two, any case", "GET / HTTP/1.1\r\nUSER-AGENT: a\r\nuser-agent: b\r\n\r\n",
         "GET / HTTP/1.1\r\nuser-agent: b\r\n\r\n"},
        {"no space after the colon", "GET / HTTP/1.1\r\nUser-Agent:a\r\nX: y\r\n\r\n",
         "GET / HTTP/1.1\r\nX: y\r\n\r\n"},
        {"inside another name", "GET / HTTP/1.1\r\nX-User-Agent: a\r\n\r\n",
         "GET / HTTP/1.1\r\nX-User-Agent: a\r\n\r\n"},
        {"in the body", "POST / HTTP/1.1\r\nA: b\r\n\r\nx\r\nUser-Agent: a\r\n",
         "POST / HTTP/1.1\r\nA: b\r\n\r\nx\r\nUser-Agent: a\r\n"},
        {"in the request line", "GET /User-Agent: HTTP/1.1\r\n\r\n",
         "GET /User-Agent: HTTP/1.1\r\n\r\n"},
        {"line not ended yet", "GET / HTTP/1.1\r\nUser-Agent: a",
         "GET / HTTP/1.1\r\nUser-Agent: a"},
        {"headers not complete", "GET / HTTP/1.1\r\nUser-Agent: a\r\nAcc", "GET / HTTP/1.1\r\nAcc"},
        {"last line of the block", "GET / HTTP/1.1\nUser-Agent: a\n\nbody",
         "GET / HTTP/1.1\n\nbody"},
    };
    for (const auto& c : cases) {
        std::string msg = c.before;
        removeHeader(msg, name);
        EXPECT_EQ(msg, c.after) << c.what;
    }
}

TEST(HeaderEdits, AddHeaderAppendsTheLastHeaderLine) {
    const EditCase cases[] = {
        {"crlf", "GET / HTTP/1.1\r\nHost: a\r\n\r\nx\r\n\r\n",
         "GET / HTTP/1.1\r\nHost: a\r\nN: v\r\n\r\nx\r\n\r\n"},
        {"lf only", "GET / HTTP/1.1\nHost: a\n\nx", "GET / HTTP/1.1\nHost: a\r\nN: v\n\nx"},
        {"lf block before a crlf one in the body", "GET / HTTP/1.1\nHost: a\n\nx\r\n\r\n",
         "GET / HTTP/1.1\nHost: a\r\nN: v\n\nx\r\n\r\n"},
        {"no end of headers", "GET / HTTP/1.1\r\nHost: a\r\n", "GET / HTTP/1.1\r\nHost: a\r\n"},
    };
    for (const auto& c : cases) {
        std::string msg = c.before;
        addHeader(msg, "N", "v");
        EXPECT_EQ(msg, c.after) << c.what;
    }
    std::string msg = "GET / HTTP/1.1\r\n\r\n";
    addHeader(msg, "Referer", "http://a/\r\nX-Injected: 1");
    EXPECT_EQ(msg, "GET / HTTP/1.1\r\nReferer: http://a/X-Injected: 1\r\n\r\n");
}

TEST(HeaderEdits, RequestEditsReplaceIdentityAndDropValidators) {
    const std::string request =
        "GET http://example.test/a HTTP/1.1\r\n"
        "Host: example.test\r\n"
        "USER-AGENT: RealBrowser/1.0\r\n"
        "If-Modified-Since: Mon, 01 Jan 2024 00:00:00 GMT\r\n"
        "if-none-match: \"abc\"\r\n"
        "Referer: http://secret.test/private\r\n"
        "Accept: */*\r\n\r\n";
    RequestEditOptions opt;
    opt.blockScripts = true;
    opt.changeIdentity = true;
    opt.userAgent = "Mozilla/4.0 (compatible)";
    opt.changeReferrer = true;
    opt.referrer = "";
    std::string r = request;
    applyRequestEdits(r, opt);
    EXPECT_EQ(r,
              "GET http://example.test/a HTTP/1.1\r\n"
              "Host: example.test\r\n"
              "Accept: */*\r\n"
              "User-Agent: Mozilla/4.0 (compatible)\r\n"
              "Referer: \r\n\r\n");
    EXPECT_EQ(requestFilterFlags(opt), kFilterScripts);

    // Identity left alone: only the validators go.
    r = request;
    applyRequestEdits(r, RequestEditOptions{});
    EXPECT_NE(r.find("USER-AGENT: RealBrowser/1.0\r\n"), std::string::npos);
    EXPECT_NE(r.find("Referer: http://secret.test/private\r\n"), std::string::npos);
    EXPECT_EQ(findIgnoringCase(r, "If-"), kNpos);
    EXPECT_EQ(requestFilterFlags({true, true}), kFilterApplets | kFilterScripts);
}

TEST(HeaderEdits, RequestTargetBecomesAPath) {
    const EditCase cases[] = {
        {"absolute", "GET http://h.test/a/b?c=1 HTTP/1.1\r\n", "GET /a/b?c=1 HTTP/1.1\r\n"},
        {"with port", "GET http://h.test:8080/ HTTP/1.0\r\n", "GET / HTTP/1.0\r\n"},
        {"no path", "GET http://h.test HTTP/1.1\r\n", "GET / HTTP/1.1\r\n"},
        {"query only", "GET http://h.test?x=1 HTTP/1.1\r\n", "GET /?x=1 HTTP/1.1\r\n"},
        {"already a path, url in query", "GET /r?u=http://o.test/p HTTP/1.1\r\n",
         "GET /r?u=http://o.test/p HTTP/1.1\r\n"},
        {"only the request line", "GET / HTTP/1.1\r\nReferer: http://x.test/y\r\n\r\n",
         "GET / HTTP/1.1\r\nReferer: http://x.test/y\r\n\r\n"},
        {"no space at all", "GARBAGE://x/", "GARBAGE://x/"},
    };
    for (const auto& c : cases) {
        std::string msg = c.before;
        makeRequestTargetPath(msg);
        EXPECT_EQ(msg, c.after) << c.what;
    }
}

TEST(HeaderEdits, DirectModeRequestAndResponse) {
    std::string request =
        "GET http://h.test/p HTTP/1.1\r\nHost: h.test\r\nPragma: no-cache\r\n"
        "Proxy-Connection: keep-alive\r\nAccept: */*\r\n\r\n";
    applyDirectModeEdits(request);
    EXPECT_EQ(request,
              "GET /p HTTP/1.1\r\nHost: h.test\r\nAccept: */*\r\nConnection: close\r\n\r\n");

    // The client's own Connection lines go: the server sees exactly one, "close".
    request =
        "GET http://h.test/ HTTP/1.1\r\nConnection: keep-alive\r\nProxy-Connection: a\r\n"
        "proxy-connection: b\r\nconnection: Upgrade\r\nHost: h.test\r\n\r\n";
    applyDirectModeEdits(request);
    EXPECT_EQ(request, "GET / HTTP/1.1\r\nHost: h.test\r\nConnection: close\r\n\r\n");

    // The origin's keep-alive is turned into close; a Proxy-Connection line is not touched.
    std::string response =
        "HTTP/1.1 200 OK\r\nProxy-Connection: x\r\nconnection: Keep-Alive\r\n"
        "Content-Length: 2\r\n\r\nhi";
    applyDirectResponseEdits(response);
    EXPECT_EQ(response,
              "HTTP/1.1 200 OK\r\nProxy-Connection: x\r\nContent-Length: 2\r\n"
              "Connection: close\r\n\r\nhi");
}

TEST(HeaderEdits, CutTextAndInsertInRequestLine) {
    std::string s = "GET http://A.test/x HTTP/1.1\r\nHost: a\r\n\r\n";
    EXPECT_TRUE(cutText(s, "http://a.test/x", 15));
    EXPECT_EQ(s, "GET  HTTP/1.1\r\nHost: a\r\n\r\n");
    EXPECT_TRUE(insertInRequestLine(s, 4, "http://w.test/?u=a.test/x"));
    EXPECT_EQ(s, "GET http://w.test/?u=a.test/x HTTP/1.1\r\nHost: a\r\n\r\n");

    // The line holding the text must be long enough from the found position.
    std::string shortLine = "ab\ncd";
    EXPECT_FALSE(cutText(shortLine, "ab", 3));
    EXPECT_FALSE(cutText(shortLine, "cd", 1));  // no line feed after it
    EXPECT_EQ(shortLine, "ab\ncd");

    std::string line = "GET / HTTP/1.1\r\nHost: a\r\n\r\n";
    EXPECT_FALSE(insertInRequestLine(line, kNpos, "x"));
    EXPECT_FALSE(insertInRequestLine(line, 4, ""));
    EXPECT_FALSE(insertInRequestLine(line, 14, "x"));  // at the "\r\n" itself
    EXPECT_FALSE(insertInRequestLine(line, 500, "x"));
    EXPECT_EQ(line, "GET / HTTP/1.1\r\nHost: a\r\n\r\n");
}

TEST(HeaderEdits, EngineBufferOverloadsEditTheSameWay) {
    ByteBuffer buf;
    buf.appendText("GET http://h.test/p HTTP/1.1\r\nUser-Agent: x\r\nPragma: a\r\n\r\n");
    RequestEditOptions opt;
    opt.changeIdentity = true;
    opt.userAgent = "UA";
    applyRequestEdits(buf, opt);
    applyDirectModeEdits(buf);
    EXPECT_EQ(buf.view(), "GET /p HTTP/1.1\r\nUser-Agent: UA\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(buf.data()[buf.length()], '\0');
}

}  // namespace

TEST(HeaderEdits, ProxyCredentialsNeverLeave) {
    std::string request =
        "GET http://h.test/ HTTP/1.1\r\nProxy-Authorization: Basic YWxpY2U6UzNjcmV0\r\n"
        "Host: h.test\r\nproxy-authorization: Basic eA==\r\nAuthorization: Basic eQ==\r\n\r\n"
        "Proxy-Authorization: in the body";
    removeProxyCredentials(request);
    EXPECT_EQ(request,
              "GET http://h.test/ HTTP/1.1\r\nHost: h.test\r\nAuthorization: Basic eQ==\r\n\r\n"
              "Proxy-Authorization: in the body");
    ByteBuffer buffer;
    buffer.appendText("CONNECT h.test:443 HTTP/1.1\r\nProxy-Authorization: Basic x\r\n\r\n");
    removeProxyCredentials(buffer);
    EXPECT_EQ(buffer.view(), "CONNECT h.test:443 HTTP/1.1\r\n\r\n");
}

TEST(HeaderEdits, ChainedRequestEndsAfterItsResponseWithTheLastProxysLogin) {
    // The absolute target and Pragma stay for the last proxy; the connection headers go and
    // the proxy's own credentials take the place of any others.
    std::string request =
        "GET http://h.test/p HTTP/1.1\r\nHost: h.test\r\nPragma: no-cache\r\n"
        "Proxy-Connection: keep-alive\r\nConnection: keep-alive\r\n"
        "Proxy-Authorization: Basic b2xk\r\n\r\n";
    applyChainedRequestEdits(request, basicProxyAuthorization("chain-user", "chain-pw"));
    EXPECT_EQ(request,
              "GET http://h.test/p HTTP/1.1\r\nHost: h.test\r\nPragma: no-cache\r\n"
              "Connection: close\r\nProxy-Authorization: Basic Y2hhaW4tdXNlcjpjaGFpbi1wdw==\r\n"
              "\r\n");
    // Done again (the request handed to another chain): the same one line of each.
    applyChainedRequestEdits(request, "");
    EXPECT_EQ(request,
              "GET http://h.test/p HTTP/1.1\r\nHost: h.test\r\nPragma: no-cache\r\n"
              "Connection: close\r\n\r\n");

    ByteBuffer connect;
    connect.appendText("CONNECT h.test:443 HTTP/1.1\r\nHost: h.test:443\r\n\r\n");
    setProxyAuthorization(connect, basicProxyAuthorization("u", ""));
    EXPECT_EQ(
        connect.view(),
        "CONNECT h.test:443 HTTP/1.1\r\nHost: h.test:443\r\nProxy-Authorization: Basic dTo=\r\n"
        "\r\n");
}

TEST(ProxyCredentials, OnlyHttpProxiesWithALoginGetThem) {
    EXPECT_EQ(basicProxyAuthorization("Aladdin", "open sesame"),
              "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
    EXPECT_EQ(basicProxyAuthorization("", "secret"), "");
    struct Case {
        uint16_t types;
        std::string login;
        bool expected;
    };
    const Case cases[] = {
        {orq::kTypeHttp, "u", true},
        {orq::kTypeHttps | orq::kTypeSocks5Auth, "u", true},
        {orq::kTypeSocks5Auth, "u", false},  // its login goes by RFC 1929
        {orq::kTypeHttp, "", false},
    };
    for (const auto& c : cases) {
        orq::Proxy p;
        p.types = c.types;
        p.login = c.login;
        p.password = "pw";
        EXPECT_EQ(!proxyAuthorizationFor(p).empty(), c.expected) << c.types;
    }
}

TEST(RequestBodyGate, OnlyTheRequestsOwnBodyGoesOn) {
    const std::string next = "GET http://h.test/2 HTTP/1.1\r\n\r\n";
    struct Case {
        const char* what;
        std::string head;
        std::vector<std::string> pieces;  // what the client sends after the head
        std::string passed;               // what goes on
    };
    const std::string post = "POST http://h.test/ HTTP/1.1\r\nHost: h.test\r\n";
    const Case cases[] = {
        {"no body", "GET http://h.test/ HTTP/1.1\r\n\r\n", {next}, ""},
        {"length", post + "Content-Length: 5\r\n\r\n", {"ab", "cde" + next}, "abcde"},
        {"length 0", post + "content-length: 0\r\n\r\n", {next}, ""},
        {"chunked",
         post + "Transfer-Encoding: chunked\r\n\r\n",
         {"3;x=1\r\nab", "c\r\n10\r\n0123456789abcdef\r\n0\r", "\n\r\n" + next},
         "3;x=1\r\nabc\r\n10\r\n0123456789abcdef\r\n0\r\n\r\n"},
        {"chunked with trailers",
         post + "Transfer-Encoding: chunked\r\n\r\n",
         {"1\r\nz\r\n0\r\nX-T: 1\r\n\r\n" + next},
         "1\r\nz\r\n0\r\nX-T: 1\r\n\r\n"},
        {"broken chunk size", post + "Transfer-Encoding: chunked\r\n\r\n", {"zz\r\n" + next}, ""},
        {"bad length", post + "Content-Length: 5x\r\n\r\n", {"abcde"}, ""},
    };
    for (const auto& c : cases) {
        RequestBodyGate gate(c.head);
        std::string passed;
        for (const auto& piece : c.pieces) passed += piece.substr(0, gate.admit(piece));
        EXPECT_EQ(passed, c.passed) << c.what;
        EXPECT_TRUE(gate.ended()) << c.what;
        EXPECT_EQ(gate.admit(next), 0u) << c.what;
    }
}
