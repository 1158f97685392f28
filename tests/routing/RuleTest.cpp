#include <gtest/gtest.h>

#include "routing/Rule.h"

using namespace orq::routing;

namespace {

struct LineCase {
    const char* line;
    const char* written;  // the rule as it is written back; nullptr when the line is refused
    const char* error;    // the reason when refused
};

}  // namespace

TEST(RuleLine, ReadsEveryKindNormalisedAndRefusesBrokenLinesWithAReason) {
    const LineCase cases[] = {
        {"DOMAIN-SUFFIX,Example.ORG.,CHAIN:WORK", "DOMAIN-SUFFIX,example.org,CHAIN:WORK", ""},
        {"domain-suffix,.example.org,direct", "DOMAIN-SUFFIX,example.org,DIRECT", ""},
        {"DOMAIN,www.example.org,BLOCK", "DOMAIN,www.example.org,BLOCK", ""},
        {"DOMAIN-KEYWORD,tracker,REJECT", "DOMAIN-KEYWORD,tracker,BLOCK", ""},
        {"DOMAIN-WILDCARD,*.ads.?x.com,BLOCK", "DOMAIN-WILDCARD,*.ads.?x.com,BLOCK", ""},
        {"IP-CIDR,192.168.7.9/16,DIRECT", "IP-CIDR,192.168.0.0/16,DIRECT", ""},
        {"IP-CIDR,10.1.2.3,DIRECT", "IP-CIDR,10.1.2.3/32,DIRECT", ""},
        {"IP-CIDR6,2001:DB8::1/32,DIRECT", "IP-CIDR,2001:db8::/32,DIRECT", ""},
        {"DST-PORT,25,BLOCK", "DST-PORT,25,BLOCK", ""},
        {" DST-PORT , 8000-8999 , DEFAULT ", "DST-PORT,8000-8999,DEFAULT", ""},
        {"GEOIP,de,CHAIN:GERMANY", "GEOIP,DE,CHAIN:GERMANY", ""},
        {"PROTOCOL,socks5,DIRECT", "PROTOCOL,SOCKS5,DIRECT", ""},
        {"MATCH,DEFAULT", "MATCH,DEFAULT", ""},
        // The action is the rest of the line: a chain name may hold commas and spaces.
        {"MATCH,CHAIN:HOME, SLOW", "MATCH,CHAIN:HOME, SLOW", ""},
        {"FOO,bar,DIRECT", nullptr, "UNKNOWN RULE KIND"},
        {"DOMAIN,example.org", nullptr, "NO ACTION"},
        {"DOMAIN,example.org,", nullptr, "NO ACTION"},
        {"DOMAIN,example.org,SOMEWHERE", nullptr, "UNKNOWN ACTION"},
        {"DOMAIN,example.org,CHAIN:", nullptr, "NO CHAIN NAME"},
        {"DOMAIN,exa mple.org,DIRECT", nullptr, "BAD DOMAIN NAME"},
        {"DOMAIN,,DIRECT", nullptr, "BAD DOMAIN NAME"},
        {"IP-CIDR,192.168.0.0/33,DIRECT", nullptr, "BAD ADDRESS RANGE"},
        {"IP-CIDR,2001:db8::/129,DIRECT", nullptr, "BAD ADDRESS RANGE"},
        {"IP-CIDR,300.1.1.1/8,DIRECT", nullptr, "BAD ADDRESS RANGE"},
        {"IP-CIDR,10.0.0.0/x,DIRECT", nullptr, "BAD ADDRESS RANGE"},
        {"DST-PORT,0,BLOCK", nullptr, "BAD PORT"},
        {"DST-PORT,70000,BLOCK", nullptr, "BAD PORT"},
        {"DST-PORT,90-80,BLOCK", nullptr, "BAD PORT"},
        {"GEOIP,DEU,DIRECT", nullptr, "BAD COUNTRY CODE"},
        {"PROTOCOL,GOPHER,DIRECT", nullptr, "UNKNOWN PROTOCOL"},
        {"MATCH,x,DIRECT", nullptr, "UNKNOWN ACTION"},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.line);
        std::string error;
        auto rule = parseRule(c.line, error);
        if (c.written) {
            ASSERT_TRUE(rule) << error;
            EXPECT_EQ(ruleText(*rule), c.written);
            std::string again;
            auto reread = parseRule(ruleText(*rule), again);
            ASSERT_TRUE(reread) << again;
            EXPECT_EQ(*reread, *rule);
        } else {
            EXPECT_FALSE(rule);
            EXPECT_EQ(error, c.error);
        }
    }
}

TEST(RuleLine, WildcardPatterns) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"*.example.org", "www.example.org", true},
        {"*.example.org", "example.org", false},
        {"*example.org", "example.org", true},
        {"ad?.x.com", "ads.x.com", true},
        {"ad?.x.com", "ad.x.com", false},
        {"*ad*", "bad.example", true},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYbZ", false},
        {"*", "anything", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wildcardMatches(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
}
