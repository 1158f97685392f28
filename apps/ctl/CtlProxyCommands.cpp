// orvandelquistram-ctl proxies: list, add, modify, rm, import, export, check.
#include "CtlOutput.h"
#include "CtlShared.h"

namespace orq::ctl {

ProxyCommands::ProxyCommands(CLI::App& app, Options& o, Action& action) : o(o), action(action) {
    auto* proxies = app.add_subcommand("proxies", "the proxy list");
    proxies->require_subcommand(1);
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
}

}  // namespace orq::ctl
