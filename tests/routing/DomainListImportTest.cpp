#include <gtest/gtest.h>

#include "routing/DomainListImport.h"

using namespace orq::routing;

TEST(DomainList, ReadsHostsFilesAdblockAndPlainListsIntoRulesWithOneAction) {
    const char list[] =
        "# a hosts file\n"
        "127.0.0.1 localhost\n"
        "::1 localhost ip6-localhost\n"
        "0.0.0.0 Ads.Example.COM tracker.example  # two names\n"
        "! adblock comment\n"
        "[Adblock Plus 2.0]\n"
        "||metrics.example^\n"
        "||cdn.example^$third-party\n"
        "@@||allowed.example^\n"
        "plain.example\r\n"
        "*.wild.example\n"
        "plain.example\n"
        "not a domain line\n"
        "10.0.0.1\n";
    DomainListResult result = readDomainList(list, {ActionKind::Block, {}});
    std::vector<std::string> written;
    for (const Rule& rule : result.rules) written.push_back(ruleText(rule));
    EXPECT_EQ(written, (std::vector<std::string>{
                           "DOMAIN,ads.example.com,BLOCK",
                           "DOMAIN,tracker.example,BLOCK",
                           "DOMAIN-SUFFIX,metrics.example,BLOCK",
                           "DOMAIN-SUFFIX,plain.example,BLOCK",
                           "DOMAIN-SUFFIX,wild.example,BLOCK",
                       }));
    EXPECT_EQ(result.duplicates, 1u);
    EXPECT_EQ(result.skipped, 4u);
    EXPECT_EQ(result.firstSkipped, "||cdn.example^$third-party");
}
