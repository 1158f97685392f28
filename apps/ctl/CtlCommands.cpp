#include "CtlCommands.h"

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <thread>

#include "CtlClient.h"
#include "CtlOutput.h"
#include "control/ControlPaths.h"

namespace orq::ctl {

namespace {

struct Options {
    std::string socket;
    bool json = false;
};

std::string text(const Json& j) {
    if (j.is_string()) return j.get<std::string>();
    if (j.is_null()) return "";
    if (j.is_boolean()) return j.get<bool>() ? "yes" : "no";
    if (j.is_array()) {
        std::string out;
        for (const Json& item : j) out += (out.empty() ? "" : ",") + text(item);
        return out;
    }
    return j.dump();
}

// Prints a reply: as JSON with --json, else through `show`. The exit code.
int finish(Client& client, const Options& o, const Reply& reply,
           const std::function<void(const Json&)>& show) {
    if (!reply.ok()) return client.fail(reply);
    if (o.json || !show)
        std::printf("%s", reply.body.c_str());
    else
        show(reply.json);
    return kDone;
}

void showObject(const Json& j) {
    std::vector<std::vector<std::string>> rows;
    for (const auto& item : j.items()) rows.push_back({item.key(), text(item.value())});
    printTable({"NAME", "VALUE"}, rows);
}

void showProxies(const Json& j) {
    std::vector<std::vector<std::string>> rows;
    for (const Json& p : j["proxies"])
        rows.push_back({text(p["id"]), text(p["host"]), text(p["port"]),
                        text(p.value("speed_ms", Json())), text(p["state"]),
                        text(p.value("types", Json())), text(p.value("anonymity", Json())),
                        text(p.value("location", Json()))});
    printTable({"ID", "PROXY IP", "PORT", "SPEED", "STATE", "TYPE", "ANONYMITY", "LOCATION"}, rows);
    if (j.contains("total"))
        std::printf("%s of %s shown\n", text(Json(rows.size())).c_str(), text(j["total"]).c_str());
}

void showChains(const Json& j) {
    std::vector<std::vector<std::string>> rows;
    for (const Json& c : j["chains"]) {
        std::string links;
        for (const Json& l : c["links"])
            links += (links.empty() ? "" : " > ") + (l.value("random", false)
                                                         ? std::string("RANDOM")
                                                         : text(l["host"]) + ":" + text(l["port"]));
        rows.push_back({text(c["id"]), text(c["name"]), text(c["port"]), text(c["type"]),
                        c.value("default", false) ? "D" : "", text(c["state"]),
                        text(c["anonymity"]), links});
    }
    printTable({"ID", "NAME", "PORT", "TYPE", "D", "STATE", "ANONYMITY", "LINKS"}, rows);
}

std::string eventLine(const Json& e) {
    const time_t when = e.value("time", 0);
    char stamp[32] = "";
    std::tm tm{};
    if (localtime_r(&when, &tm)) std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    return std::string(stamp) + "  " + text(e["type"]) + "  " + text(e["description"]);
}

// Waits for a run to end, with a bar; `done`, `total` from the progress reply.
Reply waitFor(Client& client, const std::string& path, const char* label, const char* doneKey) {
    ProgressBar bar(label);
    for (;;) {
        Reply r = client.get(path);
        if (!r.ok()) return r;
        bar.show(r.json.value(doneKey, size_t(0)), r.json.value("total", size_t(0)),
                 r.json.value("current", std::string()));
        if (!r.json.value("running", false)) {
            bar.finish();
            return r;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
}

std::string readInput(const std::string& file, bool& ok) {
    ok = true;
    if (file == "-") return std::string(std::istreambuf_iterator<char>(std::cin), {});
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        ok = false;
        return {};
    }
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// "NAME=VALUE" as a JSON value: true/false/on/off, a number, or the text.
Json settingValue(const std::string& v) {
    if (v == "true" || v == "on" || v == "yes") return true;
    if (v == "false" || v == "off" || v == "no") return false;
    if (!v.empty() && v.find_first_not_of("-0123456789") == std::string::npos && v != "-") {
        try {
            return std::stoll(v);
        } catch (...) {
        }
    }
    return v;
}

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

struct ChainArgs {
    std::string name, type;
    int port = -1;
    bool isDefault = false, notDefault = false;
    std::vector<std::string> links;
};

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

int run(int argc, char** argv) {
    CLI::App app{
        "orvandelquistram-ctl: steers a running ORVANDELQUISTRAM agent (the headless agent "
        "or the desktop program) through its control socket.",
        "orvandelquistram-ctl"};
    app.set_version_flag("--version", std::string("orvandelquistram-ctl ") + ORQ_VERSION);
    app.require_subcommand(1);
    Options o;
    o.socket = control::controlSocketPath();
    app.add_option("--socket", o.socket, "the agent's control socket")->capture_default_str();
    app.add_flag("--json", o.json, "print the agent's JSON answers as they are");

    // Each command fills `action`; it runs after parsing.
    std::function<int(Client&)> action;

    app.add_subcommand("status", "on/off, listen port, traffic, running chains, connections")
        ->callback([&] {
            action = [&](Client& c) { return finish(c, o, c.get("/v1/status"), showObject); };
        });
    app.add_subcommand("on", "TURN ON")->callback([&] {
        action = [&](Client& c) {
            return finish(c, o, c.send("POST", "/v1/on", std::string()), showObject);
        };
    });
    app.add_subcommand("off", "TURN OFF")->callback([&] {
        action = [&](Client& c) {
            return finish(c, o, c.send("POST", "/v1/off", std::string()), showObject);
        };
    });
    int port = 0;
    auto* portCmd = app.add_subcommand("port", "show or change the listen port");
    portCmd->add_option("PORT", port, "the new listen port");
    portCmd->callback([&] {
        action = [&](Client& c) {
            if (port == 0) return finish(c, o, c.get("/v1/listen-port"), showObject);
            return finish(c, o, c.send("PUT", "/v1/listen-port", Json{{"port", port}}), showObject);
        };
    });

    // ---- proxies ----
    auto* proxies = app.add_subcommand("proxies", "the proxy list");
    proxies->require_subcommand(1);
    struct {
        std::string state, types, anonymity, location, search, sort;
        bool desc = false;
        int offset = 0, limit = 1000, port = 0;
    } pl;
    auto* plist = proxies->add_subcommand("list", "list proxies (filter, sort, paging)");
    plist->add_option("--state", pl.state, "GOOD, BAD or UNKNOWN");
    plist->add_option("--types", pl.types, "types, comma-separated");
    plist->add_option("--anonymity", pl.anonymity, "anonymities, comma-separated");
    plist->add_option("--location", pl.location, "locations, comma-separated");
    plist->add_option("--port", pl.port, "only this port");
    plist->add_option("--search", pl.search, "a part of the address");
    plist->add_option("--sort", pl.sort,
                      "number, ip, port, speed, state, types, anonymity, location");
    plist->add_flag("--desc", pl.desc, "sort downwards");
    plist->add_option("--offset", pl.offset, "skip this many");
    plist->add_option("--limit", pl.limit, "show at most this many");
    plist->callback([&] {
        action = [&](Client& c) {
            std::string q = "/v1/proxies?offset=" + std::to_string(pl.offset) +
                            "&limit=" + std::to_string(pl.limit);
            auto add = [&](const char* k, const std::string& v) {
                if (!v.empty()) q += std::string("&") + k + "=" + encode(v);
            };
            add("state", pl.state);
            add("types", pl.types);
            add("anonymity", pl.anonymity);
            add("location", pl.location);
            add("search", pl.search);
            add("sort", pl.sort);
            if (pl.port) add("port", std::to_string(pl.port));
            if (pl.desc) add("order", "desc");
            return finish(c, o, c.get(q), showProxies);
        };
    });
    struct {
        std::string address, host, login, password;
        std::vector<std::string> types;
        int port = -1;
        int32_t id = 0;
    } pa;
    auto* padd = proxies->add_subcommand("add", "add a proxy");
    padd->add_option("ADDRESS", pa.address, "IP:PORT")->required();
    padd->add_option("--types", pa.types, "its types (HTTP, SOCKS5, ...)")->delimiter(',');
    padd->add_option("--login", pa.login, "SOCKS5 user name");
    padd->add_option("--password", pa.password, "SOCKS5 password");
    padd->callback([&] {
        action = [&](Client& c) {
            const size_t colon = pa.address.rfind(':');
            if (colon == std::string::npos) {
                std::fprintf(stderr, "orvandelquistram-ctl: the address is IP:PORT\n");
                return int(kUsage);
            }
            Json body{{"host", pa.address.substr(0, colon)}};
            try {
                body["port"] = std::stoi(pa.address.substr(colon + 1));
            } catch (...) {
                std::fprintf(stderr, "orvandelquistram-ctl: the address is IP:PORT\n");
                return int(kUsage);
            }
            if (!pa.types.empty()) body["types"] = pa.types;
            if (!pa.login.empty()) body["login"] = pa.login;
            if (!pa.password.empty()) body["password"] = pa.password;
            return finish(c, o, c.send("POST", "/v1/proxies", body), showObject);
        };
    });
    auto* pmod = proxies->add_subcommand("modify", "change a proxy");
    pmod->add_option("ID", pa.id, "the proxy's id")->required();
    pmod->add_option("--host", pa.host, "its IP");
    pmod->add_option("--port", pa.port, "its port");
    pmod->add_option("--types", pa.types, "its types")->delimiter(',');
    pmod->add_option("--login", pa.login, "SOCKS5 user name");
    pmod->add_option("--password", pa.password, "SOCKS5 password");
    pmod->callback([&] {
        action = [&](Client& c) {
            Json body = Json::object();
            if (!pa.host.empty()) body["host"] = pa.host;
            if (pa.port >= 0) body["port"] = pa.port;
            if (!pa.types.empty()) body["types"] = pa.types;
            if (!pa.login.empty()) body["login"] = pa.login;
            if (!pa.password.empty()) body["password"] = pa.password;
            return finish(c, o, c.send("PATCH", "/v1/proxies/" + std::to_string(pa.id), body),
                          showObject);
        };
    });
    std::vector<int64_t> ids;
    bool all = false;
    auto* prm = proxies->add_subcommand("rm", "delete proxies (those chains use stay)");
    prm->add_option("IDS", ids, "the proxies' ids");
    prm->add_flag("--all", all, "every proxy");
    prm->callback([&] {
        action = [&](Client& c) {
            if (ids.empty() && !all) {
                std::fprintf(stderr, "orvandelquistram-ctl: give ids or --all\n");
                return int(kUsage);
            }
            Json body = all ? Json{{"all", true}} : Json{{"ids", ids}};
            Reply r = c.send("POST", "/v1/proxies/delete", body);
            const int code = finish(c, o, r, [](const Json& j) {
                std::printf("deleted %zu\n", j["deleted"].size());
                for (const Json& k : j["kept"])
                    std::printf("kept %s: %s\n", text(k["id"]).c_str(), text(k["reason"]).c_str());
            });
            return code == kDone && r.json.is_object() && !r.json["kept"].empty() ? int(kRefused)
                                                                                  : code;
        };
    });
    struct {
        std::string file;
        bool columns = false, web = false, noLocations = false;
        int ip = -1, port = -1, location = -1;
    } pi;
    auto* pimp =
        proxies->add_subcommand("import", "import a proxy list file (- for standard input)");
    pimp->add_option("FILE", pi.file, "the file")->required();
    pimp->add_flag("--columns", pi.columns, "a list in columns (else IP:PORT)");
    pimp->add_option("--ip-column", pi.ip, "PROXY IP IN COLUMN NUMBER");
    pimp->add_option("--port-column", pi.port, "PROXY PORT IN COLUMN");
    pimp->add_option("--location-column", pi.location, "PROXY LOCATION IN COLUMN");
    pimp->add_flag("--no-locations", pi.noLocations, "do not take locations");
    pimp->add_flag("--web", pi.web, "a file of web (CGI) proxies");
    pimp->callback([&] {
        action = [&](Client& c) {
            bool ok = true;
            const std::string body = readInput(pi.file, ok);
            if (!ok) {
                std::fprintf(stderr, "orvandelquistram-ctl: cannot read %s\n", pi.file.c_str());
                return int(kRefused);
            }
            std::string q = "/v1/proxies/import?";
            if (pi.web)
                q += "web=1";
            else if (pi.columns) {
                q += "format=columns";
                if (pi.ip >= 0) q += "&ip_column=" + std::to_string(pi.ip);
                if (pi.port >= 0) q += "&port_column=" + std::to_string(pi.port);
                if (pi.location >= 0) q += "&location_column=" + std::to_string(pi.location);
                if (pi.noLocations) q += "&locations=0";
            } else
                q += "format=ip-port";
            return finish(c, o, c.send("POST", q, body, "text/plain"), [](const Json& j) {
                std::printf("IMPORTED %s PROXIE(S).\n", text(j["added"]).c_str());
            });
        };
    });
    struct {
        std::string fields, ids;
        bool html = false, ipPort = false;
    } pe;
    auto* pexp = proxies->add_subcommand("export", "export proxies to standard output");
    pexp->add_option("--fields", pe.fields,
                     "field numbers, e.g. 0;1;3 (0 IP, 1 PORT, 2 TIME, 3 TYPE, 4 ANONYMITY, 5 "
                     "LOCATION, 6 STATE)");
    pexp->add_option("--ids", pe.ids, "only these ids, comma-separated");
    pexp->add_flag("--html", pe.html, "HTML instead of text");
    pexp->add_flag("--ip-port", pe.ipPort, "EXPORT IN 'IP:PORT' FORMAT");
    pexp->callback([&] {
        action = [&](Client& c) {
            std::string q = "/v1/proxies/export?format=" + std::string(pe.html ? "html" : "text");
            if (!pe.fields.empty()) q += "&fields=" + encode(pe.fields);
            if (!pe.ids.empty()) q += "&ids=" + encode(pe.ids);
            if (pe.ipPort) q += "&ipport=1";
            Reply r = c.get(q);
            if (!r.ok()) return c.fail(r);
            std::printf("%s", r.body.c_str());
            return int(kDone);
        };
    });
    bool wait = false, unknown = false;
    auto* pcheck = proxies->add_subcommand("check", "check proxies (all without ids)");
    pcheck->add_option("IDS", ids, "the proxies' ids");
    pcheck->add_flag("--unknown", unknown, "only those in state UNKNOWN");
    pcheck->add_flag("--wait", wait, "wait for the end and show the results");
    pcheck->callback([&] {
        action = [&](Client& c) {
            Json body = Json::object();
            if (!ids.empty()) body["ids"] = ids;
            if (unknown) body["only_unknown"] = true;
            Reply r = c.send("POST", "/v1/proxies/check", body);
            if (!r.ok()) return c.fail(r);
            if (!wait) return finish(c, o, r, showObject);
            Reply done = waitFor(c, "/v1/proxies/check", "CHECKING", "checked");
            return finish(c, o, done, [](const Json& j) {
                Json list{{"proxies", j["results"]}};
                showProxies(list);
                std::printf("GOOD %s, BAD %s\n", text(j["good"]).c_str(), text(j["bad"]).c_str());
            });
        };
    });

    // ---- chains ----
    auto* chains = app.add_subcommand("chains", "proxy chains");
    chains->require_subcommand(1);
    chains->add_subcommand("list", "list chains")->callback([&] {
        action = [&](Client& c) { return finish(c, o, c.get("/v1/chains"), showChains); };
    });
    ChainArgs ca;
    int32_t chainId = 0;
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
    bool off = false;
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
    struct {
        std::string autoChange, mode, selection;
        int every = 0, attempts = 0;
    } rot;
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
    std::vector<int64_t> chainIds;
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

    // ---- finder ----
    auto* finder = app.add_subcommand("finder", "the proxy finder");
    finder->require_subcommand(1);
    finder->add_subcommand("sources", "the sources with their health")->callback([&] {
        action = [&](Client& c) {
            return finish(c, o, c.get("/v1/finder/sources"), [](const Json& j) {
                std::vector<std::vector<std::string>> rows;
                for (const Json& s : j["sources"])
                    rows.push_back({text(s["index"]), s.value("use", false) ? "x" : "",
                                    text(s["url"]),
                                    s.contains("health") ? text(s["health"]["result"]) : ""});
                printTable({"N", "USE", "URL", "LAST UPDATE"}, rows);
            });
        };
    });
    std::string sourceUrl;
    auto* fadd = finder->add_subcommand("add", "add a source page in IP:PORT form");
    fadd->add_option("URL", sourceUrl, "the page")->required();
    fadd->callback([&] {
        action = [&](Client& c) {
            return finish(
                c, o, c.send("POST", "/v1/finder/sources", Json{{"url", sourceUrl}, {"use", true}}),
                nullptr);
        };
    });
    auto* fupdate =
        finder->add_subcommand("update", "update the proxy list from the sources in use");
    fupdate->add_flag("--wait", wait, "wait for the end");
    fupdate->callback([&] {
        action = [&](Client& c) {
            Reply r = c.send("POST", "/v1/finder/update", std::string());
            if (!r.ok()) return c.fail(r);
            if (!wait) return finish(c, o, r, showObject);
            return finish(c, o, waitFor(c, "/v1/finder/update", "UPDATING", "done"), showObject);
        };
    });

    // ---- events ----
    struct {
        bool follow = false;
        std::string type, search;
        int limit = 100;
    } ev;
    auto* events = app.add_subcommand("events", "the event log");
    events->add_flag("--follow,-f", ev.follow, "show new events as they come");
    events->add_option("--type", ev.type, "REQUEST, ERROR, UPDATE or CHECK");
    events->add_option("--search", ev.search, "a part of the description");
    events->add_option("--limit", ev.limit, "the newest this many");
    bool clearEvents = false;
    events->add_flag("--clear", clearEvents, "delete the events (of --type only, when given)");
    events->callback([&] {
        action = [&](Client& c) {
            std::string q;
            if (!ev.type.empty()) q += "&type=" + encode(ev.type);
            if (!ev.search.empty()) q += "&search=" + encode(ev.search);
            if (clearEvents)
                return finish(c, o, c.send("DELETE", "/v1/events?" + q, std::string()), showObject);
            if (ev.follow) {
                const int status = c.follow("/v1/events/follow?" + q, [&](const std::string& line) {
                    if (o.json) {
                        std::printf("%s\n", line.c_str());
                    } else {
                        Json e = Json::parse(line, nullptr, false);
                        if (!e.is_discarded()) std::printf("%s\n", eventLine(e).c_str());
                    }
                    std::fflush(stdout);
                    return true;
                });
                if (status == 0) return c.fail(Reply{});
                return status == 200 ? int(kDone) : int(kRefused);
            }
            return finish(c, o, c.get("/v1/events?limit=" + std::to_string(ev.limit) + q),
                          [](const Json& j) {
                              for (const Json& e : j["events"])
                                  std::printf("%s\n", eventLine(e).c_str());
                          });
        };
    });

    // ---- settings ----
    auto* settings = app.add_subcommand("settings", "settings by name");
    settings->require_subcommand(1);
    std::string settingName;
    auto* sget =
        settings->add_subcommand("get", "every setting, or one with its range and default");
    sget->add_option("NAME", settingName, "a setting's name");
    sget->callback([&] {
        action = [&](Client& c) {
            return finish(
                c, o,
                c.get(settingName.empty() ? "/v1/settings" : "/v1/settings/" + encode(settingName)),
                showObject);
        };
    });
    std::vector<std::string> assignments;
    auto* sset = settings->add_subcommand("set", "change settings: NAME=VALUE ...");
    sset->add_option("ASSIGNMENTS", assignments, "NAME=VALUE")->required();
    sset->callback([&] {
        action = [&](Client& c) {
            Json body = Json::object();
            for (const std::string& a : assignments) {
                const size_t eq = a.find('=');
                if (eq == std::string::npos || eq == 0) {
                    std::fprintf(stderr, "orvandelquistram-ctl: a change is NAME=VALUE: %s\n",
                                 a.c_str());
                    return int(kUsage);
                }
                body[a.substr(0, eq)] = settingValue(a.substr(eq + 1));
            }
            return finish(c, o, c.send("PUT", "/v1/settings", body),
                          [](const Json& j) { showObject(j["applied"]); });
        };
    });

    // ---- browser and scheduler ----
    auto* browserCmd = app.add_subcommand("browser", "browser identity and browser proxy settings");
    browserCmd->require_subcommand(1);
    browserCmd->add_subcommand("identity", "the browser identity settings")->callback([&] {
        action = [&](Client& c) { return finish(c, o, c.get("/v1/browser/identity"), showObject); };
    });
    browserCmd->add_subcommand("targets", "what each tab lists (system, opera, firefox)")
        ->callback([&] {
            action = [&](Client& c) {
                return finish(c, o, c.get("/v1/browser/targets"), showObject);
            };
        });
    std::string tab;
    bool closeBrowser = false;
    for (const char* verb : {"set", "remove"}) {
        auto* cmd = browserCmd->add_subcommand(
            verb, std::string(verb) + " the agent as the proxy of a tab's entries");
        cmd->add_option("TAB", tab, "system, opera or firefox")->required();
        cmd->add_flag("--close", closeBrowser, "close the browser when it runs");
        const bool set = std::string_view(verb) == "set";
        cmd->callback([&, set] {
            action = [&, set](Client& c) {
                return finish(
                    c, o,
                    c.send("POST", "/v1/browser/proxy",
                           Json{{"tab", tab}, {"set", set}, {"close_browser", closeBrowser}}),
                    [](const Json& j) {
                        for (const Json& m : j["messages"])
                            std::printf("%s\n", text(m["text"]).c_str());
                    });
            };
        });
    }
    app.add_subcommand("scheduler", "the update and check schedule")->callback([&] {
        action = [&](Client& c) { return finish(c, o, c.get("/v1/scheduler"), nullptr); };
    });
    app.add_subcommand("exit", "end the agent (every data file saved)")->callback([&] {
        action = [&](Client& c) {
            return finish(c, o, c.send("POST", "/v1/exit", std::string()), showObject);
        };
    });

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? int(kDone) : int(kUsage);
    }
    if (!action) return kUsage;
    Client client(o.socket);
    return action(client);
}

}  // namespace orq::ctl
