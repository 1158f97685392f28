// orvandelquistram-ctl chains: list, add, modify, rm, start, stop, default, rotation, check.
#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>

#include "CtlOutput.h"
#include "CtlShared.h"

namespace orq::ctl {

namespace {

// A chain link option: a proxy id, or "random" with "KEY=V1,V2;KEY=V" filter fields.
bool linkJson(const std::string& spec, Json& out, std::string& error) {
    if (spec.rfind("random", 0) == 0) {
        Json filter = Json::object();
        std::string rest = spec.size() > 6 && spec[6] == ':' ? spec.substr(7) : "";
        std::stringstream fields(rest);
        std::string field;
        while (std::getline(fields, field, ';')) {
            const size_t eq = field.find('=');
            if (eq == std::string::npos) {
                error = "a random link field is KEY=VALUE: " + field;
                return false;
            }
            const std::string key = field.substr(0, eq), value = field.substr(eq + 1);
            if (key == "port" || key == "faster_than") {
                filter[key] = settingValue(value);
            } else {
                Json list = Json::array();
                std::stringstream items(value);
                std::string item;
                while (std::getline(items, item, ',')) list.push_back(item);
                filter[key] = list;
            }
        }
        out = Json{{"random", filter}};
        return true;
    }
    try {
        size_t used = 0;
        const long long id = std::stoll(spec, &used);
        if (used == spec.size()) {
            out = id;
            return true;
        }
    } catch (...) {
    }
    error = "a link is a proxy id or random[:FILTER]: " + spec;
    return false;
}

void addChainOptions(CLI::App* cmd, ChainArgs& a) {
    cmd->add_option("--name", a.name, "the chain's name");
    cmd->add_option("--port", a.port, "the chain's own port");
    cmd->add_option("--type", a.type, "HTTP, HTTPS, SOCKS4, SOCKS4A, SOCKS5 or SOCKS5AUTH");
    cmd->add_flag("--default", a.isDefault, "make it the default chain of its type");
    cmd->add_flag("--no-default", a.notDefault, "not the default chain of its type");
    cmd->add_option("--link", a.links,
                    "a link, in order: a proxy id or random[:types=SOCKS5;anonymities=HIGH "
                    "ANONYMOUS;locations=GERMANY;port=N;faster_than=MS]");
}

bool chainBody(const ChainArgs& a, Json& body) {
    body = Json::object();
    if (!a.name.empty()) body["name"] = a.name;
    if (a.port >= 0) body["port"] = a.port;
    if (!a.type.empty()) body["type"] = a.type;
    if (a.isDefault) body["default"] = true, body["replace_default"] = true;
    if (a.notDefault) body["default"] = false;
    if (!a.links.empty()) {
        Json links = Json::array();
        for (const std::string& spec : a.links) {
            Json link;
            std::string error;
            if (!linkJson(spec, link, error)) {
                std::fprintf(stderr, "orvandelquistram-ctl: %s\n", error.c_str());
                return false;
            }
            links.push_back(link);
        }
        body["links"] = links;
    }
    return true;
}

}  // namespace

ChainCommands::ChainCommands(CLI::App& app, Options& o, Action& action) : o(o), action(action) {
    auto* chains = app.add_subcommand("chains", "proxy chains");
    chains->require_subcommand(1);
    chains->add_subcommand("list", "list chains")->callback([&] {
        action = [&](Client& c) { return finish(c, o, c.get("/v1/chains"), showChains); };
    });
    auto* cadd = chains->add_subcommand("add", "create a chain with the chain editor's rules");
    addChainOptions(cadd, ca);
    cadd->callback([&] {
        action = [&](Client& c) {
            Json body;
            if (!chainBody(ca, body)) return int(kUsage);
            return finish(c, o, c.send("POST", "/v1/chains", body), [](const Json& j) {
                showChains(Json{{"chains", Json::array({j})}});
            });
        };
    });
    auto* cmod = chains->add_subcommand("modify", "change a stopped chain");
    cmod->add_option("ID", chainId, "the chain's id")->required();
    addChainOptions(cmod, ca);
    cmod->callback([&] {
        action = [&](Client& c) {
            Json body;
            if (!chainBody(ca, body)) return int(kUsage);
            return finish(c, o, c.send("PATCH", "/v1/chains/" + std::to_string(chainId), body),
                          [](const Json& j) {
                              showChains(Json{{"chains", Json::array({j})}});
                          });
        };
    });
    for (const char* verb : {"rm", "start", "stop"}) {
        auto* cmd = chains->add_subcommand(verb, std::string(verb) + " a chain");
        cmd->add_option("ID", chainId, "the chain's id")->required();
        const std::string v = verb;
        cmd->callback([&, v] {
            action = [&, v](Client& c) {
                const std::string path = "/v1/chains/" + std::to_string(chainId);
                Reply r = v == "rm" ? c.send("DELETE", path, std::string())
                                    : c.send("POST", path + "/" + v, std::string());
                return finish(c, o, r, showObject);
            };
        });
    }
    auto* cdef = chains->add_subcommand("default",
                                        "make a chain the default of its type (--off: no longer)");
    cdef->add_option("ID", chainId, "the chain's id")->required();
    cdef->add_flag("--off", off, "remove the default mark");
    cdef->callback([&] {
        action = [&](Client& c) {
            return finish(c, o,
                          c.send("PUT", "/v1/chains/" + std::to_string(chainId) + "/default",
                                 Json{{"default", !off}}),
                          [](const Json& j) {
                              showChains(Json{{"chains", Json::array({j})}});
                          });
        };
    });
    auto* crot =
        chains->add_subcommand("rotation", "show or change the rotation of default chains");
    crot->add_option("--auto", rot.autoChange, "on or off: AUTO CHANGE PROXY CHAINS");
    crot->add_option("--mode", rot.mode, "minutes or requests");
    crot->add_option("--every", rot.every, "N minutes or requests");
    crot->add_option("--selection", rot.selection, "random, speed or order");
    crot->add_option("--attempts", rot.attempts, "NUMBER OF ATTEMPTS TO FIND WORKING PROXY CHAIN");
    crot->callback([&] {
        action = [&](Client& c) {
            Json body = Json::object();
            if (!rot.autoChange.empty()) body["auto_change_chains"] = rot.autoChange == "on";
            if (rot.mode == "minutes") body["change_mode"] = 0;
            if (rot.mode == "requests") body["change_mode"] = 1;
            if (rot.every > 0) {
                const bool requests = rot.mode == "requests";
                body[requests ? "change_every_requests" : "change_every_minutes"] = rot.every;
            }
            if (rot.selection == "random") body["selection_mode"] = 0;
            if (rot.selection == "speed") body["selection_mode"] = 1;
            if (rot.selection == "order") body["selection_mode"] = 2;
            if (rot.attempts > 0) body["chain_attempts"] = rot.attempts;
            if (body.empty()) return finish(c, o, c.get("/v1/rotation"), showObject);
            return finish(c, o, c.send("PUT", "/v1/rotation", body), showObject);
        };
    });
    auto* ccheck = chains->add_subcommand("check", "check chains (all without ids)");
    ccheck->add_option("IDS", chainIds, "the chains' ids");
    ccheck->add_flag("--wait", wait, "wait for the end and show the paths");
    ccheck->callback([&] {
        action = [&](Client& c) {
            Json body = Json::object();
            if (!chainIds.empty()) body["ids"] = chainIds;
            Reply r = c.send("POST", "/v1/chains/check", body);
            if (!r.ok()) return c.fail(r);
            if (!wait) return finish(c, o, r, showObject);
            Reply done;
            for (;;) {
                done = c.get("/v1/chains/check");
                if (!done.ok() || !done.json.value("running", false)) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            }
            return finish(c, o, done, [](const Json& j) {
                std::vector<std::vector<std::string>> rows;
                for (const Json& res : j["results"])
                    rows.push_back({text(res["id"]), text(res["name"]),
                                    res.value("ok", false) ? "OK" : "FAILED",
                                    text(res["anonymity"]), text(res["path"])});
                printTable({"ID", "NAME", "RESULT", "ANONYMITY", "PATH"}, rows);
            });
        };
    });
}

}  // namespace orq::ctl
