#include <gtest/gtest.h>

#include "engine/WebProxyRewrite.h"

using namespace orq;
using namespace orq::engine;

namespace {

Proxy webProxy(const std::string& url) {
    Proxy p;
    p.kind = kKindWeb;
    p.types = kTypeCgi;
    p.webUrl = url;
    return p;
}

const std::string kRequest =
    "GET http://example.com/page?x=1 HTTP/1.1\r\nHost: example.com\r\nAccept: */*\r\n\r\n";

}  // namespace

TEST(WebProxyRewrite, AnotherSiteGoesThroughTheScript) {
    std::string r = kRequest;
    ASSERT_TRUE(webProxyRewrite(r, webProxy("http://wp.test/cgi/nph.cgi/")));
    EXPECT_EQ(r,
              "GET http://wp.test/cgi/nph.cgi/example.com/page?x=1 HTTP/1.1\r\n"
              "Accept: */*\r\nHost: wp.test\r\n\r\n");
}

TEST(WebProxyRewrite, FlagsAddAndRemoveTexts) {
    Proxy q = webProxy("http://wp.test:8000/p?u=");
    q.addBefore = 1;
    q.addBeforeText = "http%3A//";
    q.addAfter = 1;
    q.addAfterText = "&b=4";
    q.removeFlag = 1;
    q.removeText = "?x=1";
    std::string r = kRequest;
    ASSERT_TRUE(webProxyRewrite(r, q));
    EXPECT_EQ(r.substr(0, r.find("\r\n")),
              "GET http://wp.test:8000/p?u=http%3A//example.com/page&b=4 HTTP/1.1");
    EXPECT_NE(r.find("\r\nHost: wp.test:8000\r\n"), std::string::npos) << r;
}

TEST(WebProxyRewrite, RequestAlreadyForTheScriptKeepsItsHost) {
    Proxy q = webProxy("http://wp.test/p/");
    q.addAfter = 1;
    q.addAfterText = "#a";
    std::string r = "GET http://wp.test/p/other.org/ HTTP/1.0\r\nHost: wp.test\r\n\r\n";
    ASSERT_TRUE(webProxyRewrite(r, q));
    EXPECT_EQ(r, "GET http://wp.test/p/other.org/#a HTTP/1.0\r\nHost: wp.test\r\n\r\n");
}

TEST(WebProxyRewrite, LeavesOtherRequestsAndRefusesABadScriptUrl) {
    std::string r = "GET /local HTTP/1.1\r\nHost: x\r\n\r\n";
    EXPECT_TRUE(webProxyRewrite(r, webProxy("http://wp.test/p/")));
    EXPECT_EQ(r, "GET /local HTTP/1.1\r\nHost: x\r\n\r\n");
    std::string s = kRequest;
    EXPECT_FALSE(webProxyRewrite(s, webProxy("wp.test/p/")));
    EXPECT_EQ(s, kRequest);
    std::string cut = "GET http://a";
    EXPECT_TRUE(webProxyRewrite(cut, webProxy("http://wp.test/p/")));
    EXPECT_EQ(cut, "GET http://a");
}
