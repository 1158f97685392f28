#include "CtlShared.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <iterator>
#include <thread>

#include "CtlOutput.h"

namespace orq::ctl {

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

void showStatus(const Json& j) {
    std::printf("AGENT: %s\n", j.value("on", false) ? "ON" : "OFF");
    std::string port = text(j["listen_port"]);
    if (!j.value("listening", false))
        port += j.value("not_listening", std::string()).empty()
                    ? " (not listening)"
                    : " (NOT LISTENING: " + text(j["not_listening"]) + ")";
    std::printf("LISTEN PORT: %s\n", port.c_str());
    std::printf("OPEN CONNECTIONS: %s\n", text(j["open_connections"]).c_str());
    std::printf("PROXIES: %s  CHAINS: %s  EVENTS: %s\n", text(j["proxies"]).c_str(),
                text(j["chains"]).c_str(), text(j["events"]).c_str());
    for (const auto& d : j["default_chains"].items())
        std::printf("DEFAULT %s CHAIN: %s (%s)\n", d.key().c_str(), text(d.value()["name"]).c_str(),
                    text(d.value()["state"]).c_str());
    for (const Json& c : j["running_chains"])
        std::printf("RUNNING: %s on port %s\n", text(c["name"]).c_str(), text(c["port"]).c_str());
    std::vector<std::vector<std::string>> rows;
    for (const auto& t : j["traffic"].items())
        rows.push_back({t.key(), text(t.value()["sent"]), text(t.value()["received"])});
    printTable({"TRAFFIC", "SENT", "RECEIVED"}, rows);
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

}  // namespace orq::ctl
