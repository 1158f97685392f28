#pragma once
// A list of domains turned into rules with one action: the forms block lists come in.
//
//     example.org              the name and every name below it (DOMAIN-SUFFIX)
//     *.example.org  .example.org  +.example.org       the same
//     0.0.0.0 ads.example.org  127.0.0.1 a.example b.example   hosts-file lines: each name
//                              exactly (DOMAIN), as the hosts file itself would resolve it
//     ||ads.example.org^       adblock's domain form (DOMAIN-SUFFIX); exception lines (@@)
//                              and rules with options or paths are skipped
//
// Comments ('#', '!', "[Adblock ..."), blank lines and the hosts file's own names (localhost,
// broadcasthost, ip6-...) are passed over without being counted as skipped.

#include <string>
#include <string_view>
#include <vector>

#include "routing/Rule.h"

namespace orq::routing {

struct DomainListResult {
    std::vector<Rule> rules;   // in list order, each domain once
    size_t duplicates = 0;     // domains listed again
    size_t skipped = 0;        // lines that hold no domain this reader takes
    std::string firstSkipped;  // the first of them, for the message
};

DomainListResult readDomainList(std::string_view text, const RuleAction& action);

}  // namespace orq::routing
