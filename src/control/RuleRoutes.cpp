// Rules: the ordered rule list with its hit counts and the lines not read; add, change,
// delete and move a rule; import a domain list with one action; test a target. Every edit goes
// through the running rule book (saved at once) and is refused in the rule editor's words.

#include "agent/AgentCore.h"
#include "agent/RuleChainCheck.h"
#include "control/ApiSupport.h"
#include "control/ControlApi.h"
#include "core/Protocols.h"
#include "core/UiNotifier.h"
#include "routing/DomainListImport.h"
#include "routing/RouteChoice.h"
#include "routing/RuleBook.h"
#include "routing/TargetText.h"

namespace orq::control {

namespace {

using routing::Rule;

Json ruleJson(const routing::RuleSet& set, size_t i) {
    const Rule& rule = set.rule(i);
    return Json{{"index", i + 1},      {"kind", routing::kindInfo(rule.kind).name},
                {"value", rule.value}, {"action", routing::actionText(rule.action)},
                {"hits", set.hits(i)}, {"rule", routing::ruleText(rule)}};
}

Json listJson(routing::RuleBook& book) {
    const auto set = book.current();
    Json rules = Json::array();
    for (size_t i = 0; i < set->size(); ++i) rules.push_back(ruleJson(*set, i));
    Json problems = Json::array();
    for (const std::string& p : book.file().problems()) problems.push_back(p);
    return Json{{"rules", rules}, {"not_read", problems}};
}

// Rule positions are counted from 1, as the RULES page's "#" column and the test's
// "RULE n:" count them.
std::optional<size_t> indexOf(routing::RuleBook& book, const std::string& text) {
    const auto id = parseId(text);
    if (!id || *id < 1 || size_t(*id) > book.current()->size()) return std::nullopt;
    return size_t(*id - 1);
}

ControlResponse noRule(const std::string& index) {
    return errorReply(404, "NO RULE " + index + ".");
}

std::string upperText(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return text;
}

// {"rule": "KIND,VALUE,ACTION"} or {"kind", "value", "action"}, checked as the rule editor
// checks it (a chain the rule names must exist and speak its protocol at its end).
std::optional<Rule> parsedRule(ApiContext& api, Body& body, std::string& error) {
    const auto line = body.text("rule");
    const auto kind = body.text("kind");
    const auto value = body.text("value");
    const auto action = body.text("action");
    if (!body.ok()) return std::nullopt;
    std::optional<Rule> rule;
    if (line) {
        if (kind || value || action) {
            error = "GIVE EITHER rule OR kind, value AND action.";
            return std::nullopt;
        }
        rule = routing::parseRule(*line, error);
    } else {
        if (!kind || !action) {
            error = "FIELD rule IS MISSING.";
            return std::nullopt;
        }
        const std::string name = upperText(*kind);
        const routing::RuleKindInfo* info = nullptr;
        for (const routing::RuleKindInfo& k : routing::ruleKinds())
            if (name == k.name || name == k.label) info = &k;
        if (!info) {
            error = "UNKNOWN RULE KIND";
            return std::nullopt;
        }
        const auto parsedAction = routing::parseAction(*action, error);
        if (!parsedAction) return std::nullopt;
        rule = routing::makeRule(info->kind, value.value_or(""), *parsedAction, error);
    }
    if (!rule) return std::nullopt;
    error = agent::ruleChainProblem(*rule, api.core.chains(), api.core.proxies());
    if (!error.empty()) return std::nullopt;
    return rule;
}

// The rule of a request's body; nullopt with the 400 answer in `refusal`.
std::optional<Rule> ruleOf(ApiContext& api, const std::string& text,
                           std::optional<ControlResponse>& refusal) {
    Body body(text, {"rule", "kind", "value", "action"});
    std::string error;
    auto rule = parsedRule(api, body, error);
    if (!body.ok())
        refusal = body.error();
    else if (!rule)
        refusal = errorReply(400, error);
    return rule;
}

// The pages refresh on this, the RULES page among them.
ControlResponse changed(ApiContext& api, int status = 200) {
    api.ui.post(ui::SettingsChanged{});
    return jsonReply(listJson(api.core.rules()), status);
}

ControlResponse notSaved() {
    return errorReply(500, "THE RULES COULD NOT BE SAVED.");
}

}  // namespace

void addRuleRoutes(Router& router, ApiContext& api) {
    router.add("GET", "/v1/rules", [&api](const ControlRequest&, const PathParams&) {
        return jsonReply(listJson(api.core.rules()));
    });
    router.add("POST", "/v1/rules", [&api](const ControlRequest& request, const PathParams&) {
        std::optional<ControlResponse> refusal;
        const auto rule = ruleOf(api, request.body, refusal);
        if (!rule) return *refusal;
        if (!api.core.rules().append(*rule)) return notSaved();
        return changed(api, 201);
    });
    router.add("PUT", "/v1/rules/{}", [&api](const ControlRequest& request, const PathParams& p) {
        const auto index = indexOf(api.core.rules(), p[0]);
        if (!index) return noRule(p[0]);
        std::optional<ControlResponse> refusal;
        const auto rule = ruleOf(api, request.body, refusal);
        if (!rule) return *refusal;
        if (!api.core.rules().replace(*index, *rule)) return notSaved();
        return changed(api);
    });
    router.add("DELETE", "/v1/rules/{}", [&api](const ControlRequest&, const PathParams& p) {
        const auto index = indexOf(api.core.rules(), p[0]);
        if (!index) return noRule(p[0]);
        if (!api.core.rules().remove(*index)) return notSaved();
        return changed(api);
    });
    // {"up": true} moves the rule before the one above it, {"up": false} after the one below.
    router.add("POST", "/v1/rules/{}/move",
               [&api](const ControlRequest& request, const PathParams& p) {
                   const auto index = indexOf(api.core.rules(), p[0]);
                   if (!index) return noRule(p[0]);
                   Body body(request.body, {"up"});
                   const auto up = body.flag("up");
                   if (!body.ok()) return body.error();
                   if (!up) return errorReply(400, "FIELD up IS MISSING.");
                   const size_t count = api.core.rules().current()->size();
                   if ((*up && *index == 0) || (!*up && *index + 1 >= count))
                       return errorReply(400, *up ? "THE RULE IS FIRST." : "THE RULE IS LAST.");
                   if (!api.core.rules().move(*index, *up)) return notSaved();
                   return changed(api);
               });
    // {"list": "<domain list text>", "action": "BLOCK"}: the counts of the page's message.
    router.add("POST", "/v1/rules/import",
               [&api](const ControlRequest& request, const PathParams&) {
                   Body body(request.body, {"list", "action"});
                   const auto list = body.text("list");
                   const auto actionText = body.text("action");
                   if (!body.ok()) return body.error();
                   if (!list) return errorReply(400, "FIELD list IS MISSING.");
                   std::string error;
                   const auto action = routing::parseAction(actionText.value_or("BLOCK"), error);
                   if (!action) return errorReply(400, error);
                   const routing::DomainListResult result = routing::readDomainList(*list, *action);
                   if (action->kind == routing::ActionKind::Chain && !result.rules.empty()) {
                       const std::string problem = agent::ruleChainProblem(
                           result.rules.front(), api.core.chains(), api.core.proxies());
                       if (!problem.empty()) return errorReply(400, problem);
                   }
                   if (!result.rules.empty()) {
                       if (!api.core.rules().appendAll(result.rules)) return notSaved();
                       api.ui.post(ui::SettingsChanged{});
                   }
                   Json j{{"added", result.rules.size()},
                          {"known", result.duplicates},
                          {"skipped", result.skipped}};
                   if (result.skipped) j["first_skipped"] = result.firstSkipped.substr(0, 120);
                   return jsonReply(j);
               });
    // ?target=URL or host:port&protocol=SOCKS5 (HTTP when left out).
    router.add("GET", "/v1/rules/test", [&api](const ControlRequest& request, const PathParams&) {
        const std::string typed = queryText(request, "target");
        const std::string protocol = upperText(queryText(request, "protocol"));
        uint16_t bit = 0;
        for (const ProtocolInfo& p : protocols())
            if (protocol.empty() ? p.name == std::string_view("HTTP") : protocol == p.name)
                bit = p.bit;
        if (!bit) return errorReply(400, "UNKNOWN PROTOCOL");
        const auto target = routing::parseTargetText(typed, bit);
        if (!target) return errorReply(400, "NOT A URL OR HOST:PORT");
        const routing::RouteChoice choice = routing::chooseRoute(
            *api.core.rules().current(), *target, api.core.chains(), uint8_t(bit));
        Json j{{"target", typed},
               {"protocol", protocolOf(bit)->name},
               {"text", routing::describeRoute(choice)},
               {"rule", choice.rule ? Json(*choice.rule + 1) : Json()}};
        const char* kActions[] = {"DEFAULT", "DIRECT", "BLOCK", "CHAIN"};
        j["action"] = kActions[size_t(choice.action)];
        if (choice.chain) j["chain"] = Json{{"id", choice.chain->id}, {"name", choice.chain->name}};
        return jsonReply(j);
    });
}

}  // namespace orq::control
