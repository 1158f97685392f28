#include <gtest/gtest.h>

#include "RuleFixtures.h"
#include "routing/PacFile.h"

using namespace orq::routing;

namespace {

RuleSet readRules(std::initializer_list<const char*> lines) {
    return RuleSet(test::readRules(lines));
}

// The lines of the file's body that test rules.
std::vector<std::string> ruleLines(const std::string& pac) {
    std::vector<std::string> out;
    size_t at = 0;
    while ((at = pac.find("    if (", at)) != std::string::npos) {
        size_t end = pac.find('\n', at);
        out.push_back(pac.substr(at + 4, end - at - 4));
        at = end;
    }
    return out;
}

}  // namespace

TEST(PacFile, FollowsTheRulesInOrderUpToTheLastDirectOneOrTheFirstItCannotTest) {
    std::string pac = pacFileText(readRules({
                                      "DOMAIN-SUFFIX,work.example,CHAIN:WORK",
                                      "DOMAIN-SUFFIX,example.org,DIRECT",
                                      "DOMAIN,printer.lan,DIRECT",
                                      "DOMAIN-KEYWORD,cdn,DIRECT",
                                      "DOMAIN-WILDCARD,*.local,DIRECT",
                                      "IP-CIDR,192.168.0.0/16,DIRECT",
                                      "DST-PORT,8000-8999,DIRECT",
                                      "MATCH,DIRECT",
                                      "DOMAIN,after.example,BLOCK",
                                  }),
                                  "127.0.0.1", 8080);
    EXPECT_NE(pac.find("var agent = \"PROXY 127.0.0.1:8080; SOCKS5 127.0.0.1:8080\";"),
              std::string::npos);
    EXPECT_EQ(ruleLines(pac),
              (std::vector<std::string>{
                  "if (!ip && (host == \"work.example\" || dnsDomainIs(host, \".work.example\"))) "
                  "return agent;",
                  "if (!ip && (host == \"example.org\" || dnsDomainIs(host, \".example.org\"))) "
                  "return \"DIRECT\";",
                  "if (!ip && host == \"printer.lan\") return \"DIRECT\";",
                  "if (!ip && host.indexOf(\"cdn\") >= 0) return \"DIRECT\";",
                  "if (!ip && shExpMatch(host, \"*.local\")) return \"DIRECT\";",
                  "if (ip && isInNet(host, \"192.168.0.0\", \"255.255.0.0\")) return \"DIRECT\";",
                  "if (port >= 8000 && port <= 8999) return \"DIRECT\";",
                  "if (true) return \"DIRECT\";",
              }));
    EXPECT_NE(pac.rfind("    return agent;\n}\n"), std::string::npos);

    // A country rule cannot be tested by the browser: nothing after it goes direct.
    EXPECT_EQ(ruleLines(pacFileText(readRules({"DOMAIN,a.example,DIRECT", "GEOIP,DE,CHAIN:DE",
                                               "DOMAIN,b.example,DIRECT"}),
                                    "127.0.0.1", 8080)),
              (std::vector<std::string>{"if (!ip && host == \"a.example\") return \"DIRECT\";"}));
    // Without DIRECT rules everything goes to the agent.
    EXPECT_TRUE(ruleLines(pacFileText(readRules({"DOMAIN,a.example,BLOCK"}), "h", 1)).empty());
}
