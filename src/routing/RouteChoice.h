#pragma once
// Where the rules send one request: the first rule that matches and that can be followed. A
// rule naming a chain is followed with the chain of that name that serves the client's
// protocol (chains are made per protocol, so one name may stand for an HTTP and a SOCKS5 chain
// alike); when no chain of that name serves it, the rule is passed over and the next one tried.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "core/Records.h"
#include "routing/RuleSet.h"

namespace orq {
class ChainStore;
}

namespace orq::routing {

struct RouteChoice {
    ActionKind action = ActionKind::Default;
    ChainPtr chain;              // for Chain
    std::optional<size_t> rule;  // the rule that chose, none when no rule matched
    std::string ruleText;        // that rule as written, for the events
};

// typeMask: the chain types that serve the client (one bit; both SOCKS5 bits for a client that
// offers both methods).
RouteChoice chooseRoute(const RuleSet& rules, const RuleTarget& target, const ChainStore& chains,
                        uint8_t typeMask);

// "RULE 2: DOMAIN-SUFFIX,example.org,CHAIN:WORK" then where it goes ("THROUGH THE CHAIN
// WORK", "DIRECTLY", "REFUSED", "THROUGH THE DEFAULT CHAIN"), for the RULES page's test field.
std::string describeRoute(const RouteChoice& choice);

}  // namespace orq::routing
