#include "agent/RuleChainCheck.h"

#include "core/ChainStore.h"
#include "core/Protocols.h"
#include "engine/ChainValidity.h"

namespace orq::agent {

std::string ruleChainProblem(const routing::Rule& rule, const ChainStore& chains,
                             const ProxyStore& proxies) {
    if (rule.action.kind != routing::ActionKind::Chain) return {};
    const std::string& name = rule.action.chainName;
    const uint8_t types = rule.kind == routing::RuleKind::Protocol ? uint8_t(rule.protocolBit)
                                                                   : uint8_t(allProtocolBits());
    bool named = false;
    engine::ValiditySwitches lastLink;
    lastLink.lastLinkServesType = true;
    for (const ChainPtr& chain : chains.snapshot()) {
        if (chain->name != name) continue;
        named = true;
        if ((chain->type & types) && engine::chainIsValid(*chain, proxies, lastLink)) return {};
    }
    if (!named) return "THERE IS NO PROXY CHAIN NAMED " + name + ".";
    if (rule.kind == routing::RuleKind::Protocol)
        return "NO PROXY CHAIN NAMED " + name + " SERVES " + rule.value + " CLIENTS.";
    return "THE LAST LINK OF THE PROXY CHAIN " + name + " CANNOT SERVE ITS PROTOCOL.";
}

}  // namespace orq::agent
