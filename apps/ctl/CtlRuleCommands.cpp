// orvandelquistram-ctl rules: list, add, modify, rm, up, down, import, test.
#include <cstdio>

#include "CtlOutput.h"
#include "CtlShared.h"

namespace orq::ctl {

namespace {

void showRules(const Json& j) {
    std::vector<std::vector<std::string>> rows;
    for (const Json& r : j["rules"])
        rows.push_back({text(r["index"]), text(r["kind"]), text(r["value"]), text(r["action"]),
                        text(r["hits"])});
    printTable({"#", "KIND", "VALUE", "ACTION", "HITS"}, rows);
    for (const Json& p : j["not_read"])
        std::printf("NOT READ FROM RULES.TXT: %s\n", text(p).c_str());
}

void showImport(const Json& j) {
    std::printf("ADDED: %s RULES\nKNOWN: %s\nSKIPPED: %s LINES\n", text(j["added"]).c_str(),
                text(j["known"]).c_str(), text(j["skipped"]).c_str());
    if (j.contains("first_skipped"))
        std::printf("FIRST SKIPPED LINE: %s\n", text(j["first_skipped"]).c_str());
}

}  // namespace

RuleCommands::RuleCommands(CLI::App& app, Options& o, Action& action) : o(o), action(action) {
    auto* rules = app.add_subcommand("rules", "routing rules, first match wins");
    rules->require_subcommand(1);
    rules->add_subcommand("list", "list the rules with their hit counts")->callback([&] {
        action = [&](Client& c) { return finish(c, o, c.get("/v1/rules"), showRules); };
    });
    auto* radd = rules->add_subcommand("add", "add a rule at the end");
    radd->add_option("RULE", rule, "KIND,VALUE,ACTION, e.g. DOMAIN-SUFFIX,example.org,DIRECT")
        ->required();
    radd->callback([&] {
        action = [&](Client& c) {
            return finish(c, o, c.send("POST", "/v1/rules", Json{{"rule", rule}}), showRules);
        };
    });
    auto* rmod = rules->add_subcommand("modify", "replace rule N");
    rmod->add_option("N", index, "the rule's number")->required();
    rmod->add_option("RULE", rule, "KIND,VALUE,ACTION")->required();
    rmod->callback([&] {
        action = [&](Client& c) {
            return finish(c, o,
                          c.send("PUT", "/v1/rules/" + std::to_string(index), Json{{"rule", rule}}),
                          showRules);
        };
    });
    auto* rrm = rules->add_subcommand("rm", "delete rule N");
    rrm->add_option("N", index, "the rule's number")->required();
    rrm->callback([&] {
        action = [&](Client& c) {
            return finish(c, o,
                          c.send("DELETE", "/v1/rules/" + std::to_string(index), std::string()),
                          showRules);
        };
    });
    for (const char* verb : {"up", "down"}) {
        auto* cmd = rules->add_subcommand(verb, std::string("move rule N ") + verb);
        cmd->add_option("N", index, "the rule's number")->required();
        const bool up = verb == std::string_view("up");
        cmd->callback([&, up] {
            action = [&, up](Client& c) {
                return finish(c, o,
                              c.send("POST", "/v1/rules/" + std::to_string(index) + "/move",
                                     Json{{"up", up}}),
                              showRules);
            };
        });
    }
    auto* rimp =
        rules->add_subcommand("import", "add a domain list (hosts or adblock form) as rules");
    rimp->add_option("FILE", file, "the list (- for standard input)")->required();
    rimp->add_option("--action", importAction, "BLOCK, DIRECT, DEFAULT or CHAIN:NAME")->required();
    rimp->callback([&] {
        action = [&](Client& c) {
            bool ok = false;
            const std::string list = readInput(file, ok);
            if (!ok) {
                std::fprintf(stderr, "orvandelquistram-ctl: THE FILE CANNOT BE READ.\n");
                return int(kUsage);
            }
            return finish(
                c, o,
                c.send("POST", "/v1/rules/import", Json{{"list", list}, {"action", importAction}}),
                showImport);
        };
    });
    auto* rtest = rules->add_subcommand("test", "which rule a target meets and where it goes");
    rtest->add_option("TARGET", target, "a URL or host:port")->required();
    rtest->add_option("--protocol", protocol, "the client's protocol (HTTP when left out)");
    rtest->callback([&] {
        action = [&](Client& c) {
            std::string q = "/v1/rules/test?target=" + encode(target);
            if (!protocol.empty()) q += "&protocol=" + encode(protocol);
            return finish(c, o, c.get(q),
                          [](const Json& j) { std::printf("%s\n", text(j["text"]).c_str()); });
        };
    });
}

}  // namespace orq::ctl
