#include <gtest/gtest.h>

#include "core/Url.h"

namespace orq {
namespace {

TEST(Url, Parsing) {
    const struct {
        const char* text;
        bool ok;
        const char* scheme;
        const char* host;
        uint32_t port;
        const char* path;
        const char* user;
        const char* password;
    } cases[] = {
        {"http://checker.example:8080/check.php", true, "http", "checker.example", 8080,
         "/check.php", "", ""},
        {"http://checker.example/check.php", true, "http", "checker.example", 80, "/check.php", "",
         ""},
        {"http://checker.example", true, "http", "checker.example", 80, "/", "", ""},
        {"https://lists.example/free?page=2&type=socks5", true, "https", "lists.example", 443,
         "/free?page=2&type=socks5", "", ""},
        {"HTTPS://Lists.Example:8443/", true, "https", "lists.example", 8443, "/", "", ""},
        {"http://user:p%40ss@10.0.0.1:3128/x", true, "http", "10.0.0.1", 3128, "/x", "user",
         "p@ss"},
        {"http://[::1]:8081/get", true, "http", "::1", 8081, "/get", "", ""},
        {"https://[2001:db8::7]/headers", true, "https", "2001:db8::7", 443, "/headers", "", ""},
        {"socks5://u:p@proxy.example:1080", true, "socks5", "proxy.example", 1080, "/", "u", "p"},
        // No host, no scheme, a port out of range, a scheme without a port of its own.
        {"http://", false},
        {"checker.example/check.php", false},
        {"http:///path", false},
        {"http://:8080/", false},
        {"http://host:99999/", false},
        {"http://host:80x/", false},
        {"http://host:0/", false},
        {"socks5://proxy.example", false},
        {"", false},
    };
    for (const auto& c : cases) {
        Url url;
        url.host = "unchanged";
        ASSERT_EQ(parseUrl(c.text, url), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_EQ(url.host, "unchanged") << c.text;
            continue;
        }
        EXPECT_EQ(url.scheme, c.scheme) << c.text;
        EXPECT_EQ(url.host, c.host) << c.text;
        EXPECT_EQ(url.port, c.port) << c.text;
        EXPECT_EQ(url.path, c.path) << c.text;
        EXPECT_EQ(url.user, c.user) << c.text;
        EXPECT_EQ(url.password, c.password) << c.text;
    }
    Url v6;
    ASSERT_TRUE(parseUrl("http://[::1]:8081/", v6));
    EXPECT_EQ(v6.hostForUrl(), "[::1]");
    EXPECT_FALSE(parseUrl(std::string_view("http://a\0b/", 11), v6));
}

}  // namespace
}  // namespace orq
