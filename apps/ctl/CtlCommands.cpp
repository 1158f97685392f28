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
#include "CtlShared.h"
#include "control/ControlPaths.h"

namespace orq::ctl {

int run(int argc, char** argv) {
    CLI::App app{
        "orvandelquistram-ctl: steers a running ORVANDELQUISTRAM agent (the headless agent "
        "or the desktop program) through its control socket.",
        "orvandelquistram-ctl"};
    app.set_version_flag("--version", std::string("orvandelquistram-ctl ") + ORQ_VERSION);
    app.require_subcommand(1);
    // --json and --socket may come after the command too ("proxies list --json").
    app.fallthrough();
    Options o;
    o.socket = control::controlSocketPath();
    app.add_option("--socket", o.socket, "the agent's control socket")->capture_default_str();
    app.add_flag("--json", o.json, "print the agent's JSON answers as they are");

    // Each command fills `action`; it runs after parsing.
    Action action;

    app.add_subcommand("status", "on/off, listen port, traffic, running chains, connections")
        ->callback([&] {
            action = [&](Client& c) { return finish(c, o, c.get("/v1/status"), showStatus); };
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

    ProxyCommands proxyCommands(app, o, action);
    ChainCommands chainCommands(app, o, action);
    RuleCommands ruleCommands(app, o, action);
    bool wait = false;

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