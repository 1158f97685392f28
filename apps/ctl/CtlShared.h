#pragma once
// What the commands of orvandelquistram-ctl share: the global options, the action a command
// leaves to run once the line is parsed, and how answers are shown.

#include <CLI/CLI.hpp>
#include <functional>
#include <string>

#include "CtlClient.h"

namespace orq::ctl {

struct Options {
    std::string socket;
    bool json = false;
};

// What the chosen command does, run after parsing with the client.
using Action = std::function<int(Client&)>;

// A JSON value as a table cell.
std::string text(const Json& j);
// Prints a reply: as JSON with --json, else through `show`. The exit code.
int finish(Client& client, const Options& o, const Reply& reply,
           const std::function<void(const Json&)>& show);
void showObject(const Json& j);
void showStatus(const Json& j);
void showProxies(const Json& j);
void showChains(const Json& j);
std::string eventLine(const Json& e);
// Polls a run's progress until it ends, with a bar; `doneKey` and "total" give the bar.
Reply waitFor(Client& client, const std::string& path, const char* label, const char* doneKey);
// A file's bytes ("-": standard input); ok false when it cannot be read.
std::string readInput(const std::string& file, bool& ok);
// "NAME=VALUE" as a JSON value: true/false/on/off, a number, or the text.
Json settingValue(const std::string& v);

// The "proxies", "chains" and "rules" commands; their arguments live as long as the object.
struct ProxyCommands {
    ProxyCommands(CLI::App& app, Options& o, Action& action);
    Options& o;
    Action& action;
    struct {
        std::string state, types, anonymity, location, search, sort;
        bool desc = false;
        int offset = 0, limit = 1000, port = 0;
    } pl;
    struct {
        std::string address, host, login, password;
        std::vector<std::string> types;
        int port = -1;
        int32_t id = 0;
    } pa;
    std::vector<int64_t> ids;
    bool all = false;
    struct {
        std::string file;
        bool columns = false, web = false, noLocations = false;
        int ip = -1, port = -1, location = -1;
    } pi;
    struct {
        std::string fields, ids;
        bool html = false, ipPort = false;
    } pe;
    bool wait = false, unknown = false;
};

struct ChainArgs {
    std::string name, type;
    int port = -1;
    bool isDefault = false, notDefault = false;
    std::vector<std::string> links;
};

struct ChainCommands {
    ChainCommands(CLI::App& app, Options& o, Action& action);
    Options& o;
    Action& action;
    ChainArgs ca;
    int32_t chainId = 0;
    bool off = false;
    struct {
        std::string autoChange, mode, selection;
        int every = 0, attempts = 0;
    } rot;
    std::vector<int64_t> chainIds;
    bool wait = false;
};

struct RuleCommands {
    RuleCommands(CLI::App& app, Options& o, Action& action);
    Options& o;
    Action& action;
    std::string rule, file, importAction, target, protocol;
    int index = 0;
};

}  // namespace orq::ctl
