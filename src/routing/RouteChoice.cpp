#include "routing/RouteChoice.h"

#include "core/ChainStore.h"

namespace orq::routing {

RouteChoice chooseRoute(const RuleSet& rules, const RuleTarget& target, const ChainStore& chains,
                        uint8_t typeMask) {
    RouteChoice choice;
    size_t from = 0;
    while (auto index = rules.match(target, from)) {
        const Rule& rule = rules.rule(*index);
        if (rule.action.kind == ActionKind::Chain) {
            ChainPtr chain = chains.findByName(rule.action.chainName, typeMask);
            if (!chain) {
                from = *index + 1;
                continue;
            }
            choice.chain = std::move(chain);
        }
        choice.action = rule.action.kind;
        choice.rule = index;
        choice.ruleText = ruleText(rule);
        return choice;
    }
    return choice;
}

std::string describeRoute(const RouteChoice& choice) {
    std::string where;
    switch (choice.action) {
        case ActionKind::Default:
            where = "THROUGH THE DEFAULT CHAIN";
            break;
        case ActionKind::Direct:
            where = "DIRECTLY";
            break;
        case ActionKind::Block:
            where = "REFUSED";
            break;
        case ActionKind::Chain:
            where = "THROUGH THE CHAIN " + (choice.chain ? choice.chain->name : std::string());
            break;
    }
    if (!choice.rule) return "NO RULE MATCHES: " + where;
    return "RULE " + std::to_string(*choice.rule + 1) + ": " + choice.ruleText + ": " + where;
}

}  // namespace orq::routing
