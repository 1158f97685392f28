#pragma once
// The rule editor's test of a rule that names a chain: some chain of that name exists (of the
// rule's protocol, for a PROTOCOL rule) and can speak its protocol at its end, as the chain
// list's validity test judges it. Requests of a protocol that no chain of the name serves pass
// the rule over (routing/RouteChoice.h), so one name may stand for chains of several protocols.

#include <string>

#include "routing/Rule.h"

namespace orq {
class ChainStore;
class ProxyStore;
}  // namespace orq

namespace orq::agent {

// Empty when the rule can be kept, else the reason.
std::string ruleChainProblem(const routing::Rule& rule, const ChainStore& chains,
                             const ProxyStore& proxies);

}  // namespace orq::agent
