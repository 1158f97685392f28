#include <gtest/gtest.h>

#include "../core/StoreFixtures.h"
#include "RuleFixtures.h"
#include "core/ChainStore.h"
#include "core/ProxyStore.h"
#include "core/RecordFields.h"
#include "routing/RouteChoice.h"

using namespace orq;
using namespace orq::routing;
using orq::routing::test::readRules;

namespace {

RuleTarget named(const char* name, uint16_t port) {
    RuleTarget t;
    t.name = name;
    t.port = port;
    return t;
}

}  // namespace

TEST(RouteChoice, ARuleNamingAChainTakesTheChainOfThatNameThatServesTheClient) {
    orq::test::TempDataDir dir;
    orq::test::RecordingSink sink;
    ProxyStore proxies(dir.str(), sink);
    ChainStore chains(dir.str(), sink, proxies);
    ChainPtr workHttp = chains.addNewChain("WORK", 9001, kChainStopped, kTypeHttp, 0, 0, 1, 1, 0);
    ChainPtr workSocks =
        chains.addNewChain("WORK", 9002, kChainStopped, kTypeSocks5, 0, 0, 1, 1, 0);

    RuleSet set(
        readRules({"DOMAIN-SUFFIX,work.example,CHAIN:WORK", "DOMAIN,nowhere.example,CHAIN:GONE",
                   "DST-PORT,25,BLOCK", "MATCH,DIRECT"}));
    struct Case {
        RuleTarget target;
        uint8_t types;
        ActionKind action;
        Chain* chain;
        std::string described;
    } cases[] = {
        {named("a.work.example", 80), kTypeHttp, ActionKind::Chain, workHttp.get(),
         "RULE 1: DOMAIN-SUFFIX,work.example,CHAIN:WORK: THROUGH THE CHAIN WORK"},
        {named("a.work.example", 80), kTypeSocks5 | kTypeSocks5Auth, ActionKind::Chain,
         workSocks.get(), "RULE 1: DOMAIN-SUFFIX,work.example,CHAIN:WORK: THROUGH THE CHAIN WORK"},
        // No WORK chain serves SOCKS4 clients, no GONE chain exists: the next rule decides.
        {named("a.work.example", 25), kTypeSocks4, ActionKind::Block, nullptr,
         "RULE 3: DST-PORT,25,BLOCK: REFUSED"},
        {named("nowhere.example", 80), kTypeHttp, ActionKind::Direct, nullptr,
         "RULE 4: MATCH,DIRECT: DIRECTLY"},
    };
    for (const Case& c : cases) {
        RouteChoice choice = chooseRoute(set, c.target, chains, c.types);
        EXPECT_EQ(choice.action, c.action);
        EXPECT_EQ(choice.chain.get(), c.chain);
        EXPECT_EQ(describeRoute(choice), c.described);
    }
    EXPECT_EQ(describeRoute(chooseRoute(RuleSet(), named("x", 80), chains, kTypeHttp)),
              "NO RULE MATCHES: THROUGH THE DEFAULT CHAIN");
    chains.stopAndEndAll();
}
