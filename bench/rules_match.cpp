// Benchmark of rule matching on the request path: a block list of 20,000 domain-suffix rules
// with a few address, port and keyword rules in front, matched against names that miss (the
// common case: every parent name looked up) and names that hit.

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "routing/RuleSet.h"

using namespace orq::routing;
using Clock = std::chrono::steady_clock;

int main() {
    std::vector<Rule> rules;
    std::string error;
    for (const char* line : {"IP-CIDR,192.168.0.0/16,DIRECT", "IP-CIDR,fd00::/8,DIRECT",
                             "DST-PORT,25,BLOCK", "DOMAIN-KEYWORD,tracker,BLOCK"})
        rules.push_back(*parseRule(line, error));
    for (int i = 0; i < 20000; ++i)
        rules.push_back(*makeRule(RuleKind::DomainSuffix,
                                  "blocked" + std::to_string(i) + ".example",
                                  {ActionKind::Block, {}}, error));
    rules.push_back(*parseRule("MATCH,DEFAULT", error));
    RuleSet set(std::move(rules));

    std::vector<RuleTarget> targets;
    for (int i = 0; i < 1000; ++i) {
        RuleTarget t;
        t.name = i % 10 == 0 ? "www.blocked" + std::to_string(i * 7) + ".example"
                             : "static" + std::to_string(i) + ".cdn.site" + std::to_string(i) +
                                   ".example.com";
        t.port = 443;
        t.protocolBit = 1;
        targets.push_back(t);
    }
    const int rounds = 2000;
    size_t sum = 0;
    auto start = Clock::now();
    for (int r = 0; r < rounds; ++r)
        for (const RuleTarget& t : targets) sum += set.match(t).value_or(0);
    double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count() /
                (double(rounds) * double(targets.size()));
    std::printf("rules: %zu, %.0f ns per match (checksum %zu)\n", set.size(), ns, sum);
}
