#include <gtest/gtest.h>

#include "RuleFixtures.h"
#include "core/Protocols.h"
#include "routing/RuleSet.h"
#include "routing/TargetText.h"

using namespace orq::routing;
using orq::routing::test::readRules;

namespace {

uint16_t bitOf(const char* name) {
    for (const auto& p : orq::protocols())
        if (std::string(p.name) == name) return p.bit;
    return 0;
}

RuleTarget target(const char* host, uint16_t port, const char* protocol = "HTTP") {
    RuleTarget t;
    if (auto address = IpAddress::parse(host))
        t.address = address;
    else
        t.name = normaliseName(host);
    t.port = port;
    t.protocolBit = bitOf(protocol);
    return t;
}

}  // namespace

TEST(RuleSet, FirstMatchingRuleInListOrderWins) {
    RuleSet set(readRules({
                    "DOMAIN,login.bank.example,DIRECT",       // 0
                    "DOMAIN-SUFFIX,bank.example,CHAIN:SAFE",  // 1
                    "DOMAIN-KEYWORD,tracker,BLOCK",           // 2
                    "DOMAIN-WILDCARD,ads?.*.net,BLOCK",       // 3
                    "IP-CIDR,192.168.0.0/16,DIRECT",          // 4
                    "IP-CIDR,10.0.0.0/8,BLOCK",               // 5
                    "IP-CIDR,10.1.0.0/16,DIRECT",             // 6: shadowed by 5
                    "IP-CIDR,fd00::/8,DIRECT",                // 7
                    "IP-CIDR,::1/128,DIRECT",                 // 8
                    "DST-PORT,25,BLOCK",                      // 9
                    "DST-PORT,6881-6889,CHAIN:P2P",           // 10
                    "GEOIP,DE,CHAIN:GERMANY",                 // 11
                    "PROTOCOL,SOCKS4,DIRECT",                 // 12
                    "DOMAIN-SUFFIX,tracker.example,DIRECT",   // 13: shadowed by 2
                    "MATCH,DEFAULT",                          // 14
                    "MATCH,DIRECT",                           // 15: never reached
                }),
                [](const IpAddress& a) {
                    return a.v4 && (a.v4Value() >> 24) == 85 ? std::string("DE") : std::string();
                });
    struct Case {
        RuleTarget target;
        size_t rule;
    } cases[] = {
        {target("login.bank.example", 443), 0},
        {target("LOGIN.Bank.Example.", 443), 0},
        {target("www.bank.example", 443), 1},
        {target("bank.example", 80), 1},
        {target("notbank.example", 80), 14},
        {target("my.tracker.example", 80), 2},
        {target("ads1.cdn.net", 80), 3},
        {target("ads.cdn.net", 80), 14},
        {target("192.168.4.5", 80), 4},
        {target("10.1.2.3", 80), 5},
        {target("fd12::5", 80), 7},
        {target("fe80::1", 80), 14},
        {target("::1", 80), 8},
        {target("::ffff:192.168.1.1", 80), 4},  // an IPv4-mapped address is its IPv4 form
        {target("mail.example", 25), 9},
        {target("peer.example", 6885), 10},
        {target("85.1.2.3", 80), 11},
        {target("86.1.2.3", 80), 14},
        {target("example.com", 80, "SOCKS4"), 12},
        {target("192.168.1.1", 80, "SOCKS4"), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.name.empty() ? c.target.address->text() : c.target.name);
        auto found = set.match(c.target);
        ASSERT_TRUE(found);
        EXPECT_EQ(*found, c.rule);
    }
}

TEST(RuleSet, NamesAndAddressesMatchOnlyTheirOwnKindsUnlessTheNameWasResolved) {
    RuleSet set(readRules({"IP-CIDR,127.0.0.0/8,DIRECT", "DOMAIN,localhost,BLOCK"}));
    EXPECT_FALSE(set.match(target("example.org", 80)));
    EXPECT_FALSE(set.match(target("127.0.0.1.example", 80)));
    RuleTarget resolved = target("example.org", 80);
    resolved.address = IpAddress::parse("127.0.0.5");
    EXPECT_EQ(set.match(resolved), 0u);
    EXPECT_EQ(set.match(target("localhost", 80)), 1u);
}

TEST(RuleSet, TellsWhetherTheTargetOrItsAddressIsNeeded) {
    EXPECT_FALSE(RuleSet().needsTarget());
    EXPECT_FALSE(RuleSet(readRules({"PROTOCOL,HTTP,DIRECT", "MATCH,DEFAULT"})).needsTarget());
    RuleSet names(readRules({"DOMAIN-SUFFIX,example.org,DIRECT"}));
    EXPECT_TRUE(names.needsTarget());
    EXPECT_FALSE(names.needsAddress());
    EXPECT_TRUE(RuleSet(readRules({"GEOIP,DE,DIRECT"})).needsAddress());
    EXPECT_TRUE(RuleSet(readRules({"IP-CIDR,::/0,DIRECT"})).needsAddress());
}

TEST(RuleSet, ABlockListOfManyDomainsMatchesByLookup) {
    std::vector<Rule> rules;
    for (int i = 0; i < 20000; ++i) {
        std::string error;
        rules.push_back(*makeRule(RuleKind::DomainSuffix, "host" + std::to_string(i) + ".example",
                                  {ActionKind::Block, {}}, error));
    }
    RuleSet set(std::move(rules));
    EXPECT_EQ(set.match(target("a.b.host19999.example", 443)), 19999u);
    EXPECT_FALSE(set.match(target("host20000.example", 443)));
    set.countHit(19999);
    set.countHit(19999);
    EXPECT_EQ(set.hits(19999), 2u);
    EXPECT_EQ(set.hits(0), 0u);
}

TEST(TargetText, UrlsHostPortsAndAddressesAsTheUserTypesThem) {
    struct Case {
        const char* text;
        const char* name;
        const char* address;
        uint16_t port;
    } cases[] = {
        {"https://WWW.Example.org/path?q=1", "www.example.org", nullptr, 443},
        {"http://example.org:8080/", "example.org", nullptr, 8080},
        {"example.org:25", "example.org", nullptr, 25},
        {" example.org ", "example.org", nullptr, 80},
        {"10.1.2.3:22", "", "10.1.2.3", 22},
        {"[2001:db8::1]:443", "", "2001:db8::1", 443},
        {"ftp://files.example/", "files.example", nullptr, 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto t = parseTargetText(c.text, 1);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->name, c.name);
        EXPECT_EQ(t->address ? t->address->text() : "", c.address ? c.address : "");
        EXPECT_EQ(t->port, c.port);
    }
    EXPECT_FALSE(parseTargetText("", 1));
    EXPECT_FALSE(parseTargetText("http://", 1));
    EXPECT_FALSE(parseTargetText("exa mple.org", 1));
}

TEST(RuleSet, ASearchGoesOnFromTheRuleAfterOneTheCallerCannotUse) {
    RuleSet set(readRules({"DOMAIN-SUFFIX,example.org,CHAIN:HTTPONLY", "DST-PORT,80,BLOCK",
                           "DOMAIN-SUFFIX,example.org,DIRECT", "MATCH,DEFAULT"}));
    RuleTarget t = target("www.example.org", 443);
    EXPECT_EQ(set.match(t), 0u);
    EXPECT_EQ(set.match(t, 1), 2u);
    EXPECT_EQ(set.match(t, 3), 3u);
    EXPECT_FALSE(set.match(t, 4));
    EXPECT_EQ(set.match(target("www.example.org", 80), 1), 1u);
}
