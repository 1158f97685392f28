// The proxy list: listing with filter, sort and paging; add, modify, delete; import, export;
// the check with its progress and results.

#include <algorithm>

#include "agent/AgentCore.h"
#include "control/ApiState.h"
#include "control/ApiSupport.h"
#include "control/ControlApi.h"
#include "control/ControlJson.h"
#include "core/Addresses.h"
#include "core/SettingsTable.h"
#include "core/UiNotifier.h"
#include "proxylist/ProxyEdit.h"
#include "proxylist/ProxyFilterRule.h"
#include "proxylist/ProxyListExport.h"
#include "proxylist/ProxyListImport.h"
#include "proxylist/StoreProxyList.h"

namespace orq::control {

namespace {

const char* const kUsedInChains = "THIS PROXY IS USED IN PROXY CHAIN(S):\n";

// The page's warning for a proxy that chains use; empty when none does.
std::string usedByChains(agent::AgentCore& core, const Proxy& proxy, const char* advice) {
    std::vector<ChainPtr> chains;
    core.proxies().chainsUsing(proxy.id, chains);
    if (chains.empty()) return {};
    std::string text = kUsedInChains;
    for (const ChainPtr& chain : chains) text += "\"" + chain->name + "\"\n";
    return text + advice;
}

std::string commaList(const std::string& text) {
    // "HTTP,SOCKS5" -> the filter's ",HTTP,SOCKS5," in capitals.
    std::vector<std::string> names;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find(',', pos);
        if (end == std::string::npos) end = text.size();
        std::string name = text.substr(pos, end - pos);
        for (char& c : name)
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        if (!name.empty()) names.push_back(name);
        pos = end + 1;
    }
    return filterListText(names);
}

// Sort keys by name: the page's columns.
bool lessBy(const std::string& key, const Proxy& a, const Proxy& b, int form) {
    if (key == "ip" || key == "host") return hostNumber(a.host) < hostNumber(b.host);
    if (key == "port") return a.port < b.port;
    if (key == "speed") return a.responseTime < b.responseTime;
    if (key == "state") return a.state.load() < b.state.load();
    if (key == "types") return proxyTypeList(a.types) < proxyTypeList(b.types);
    if (key == "anonymity") return a.anonymity < b.anonymity;
    if (key == "location") return locationText(a, form) < locationText(b, form);
    return false;  // "number": store order
}

ControlResponse listProxies(agent::AgentCore& core, const ControlRequest& request) {
    const bool checking = core.checkRun().running();
    ProxyFilter filter;
    filter.types = commaList(queryText(request, "types"));
    filter.anonymities = commaList(queryText(request, "anonymity"));
    if (!checking) filter.locations = commaList(queryText(request, "location"));
    const auto port = queryNumber(request, "port", 0);
    const auto offset = queryNumber(request, "offset", 0);
    const auto limit = queryNumber(request, "limit", 1000);
    if (!port || !offset || !limit || *offset < 0 || *limit < 0)
        return errorReply(400, "PORT, OFFSET AND LIMIT MUST BE NUMBERS.");
    filter.port = uint32_t(std::clamp<int64_t>(*port, 0, 65535));
    const std::string state = queryText(request, "state");
    const std::string search = queryText(request, "search");
    const std::string sort = queryText(request, "sort");
    const bool descending = queryText(request, "order") == "desc";
    static const char* const kSorts[] = {"",      "number", "ip",    "host",      "port",
                                         "speed", "state",  "types", "anonymity", "location"};
    if (std::find(std::begin(kSorts), std::end(kSorts), sort) == std::end(kSorts))
        return errorReply(400, "UNKNOWN SORT: " + sort);
    // What a check writes is not read while it runs (the page keeps copies for that).
    if (checking &&
        (sort == "location" || sort == "speed" || sort == "types" || sort == "anonymity"))
        return errorReply(409,
                          "THE LIST IS BEING CHECKED: IT CANNOT BE SORTED BY " + sort + " NOW.");

    const int form = int(core.settings().locationDisplayForm.load());
    std::vector<ProxyPtr> rows;
    for (const ProxyPtr& p : core.proxies().snapshot()) {
        if (!proxyListShows(*p, filter)) continue;
        if (!state.empty() && proxyStateText(p->state.load()) != state) continue;
        if (!search.empty() && p->host.find(search) == std::string::npos) continue;
        rows.push_back(p);
    }
    if (!sort.empty() && sort != "number")
        std::stable_sort(rows.begin(), rows.end(), [&](const ProxyPtr& a, const ProxyPtr& b) {
            return lessBy(sort, *a, *b, form);
        });
    if (descending) std::reverse(rows.begin(), rows.end());
    Json list = Json::array();
    for (size_t i = size_t(*offset); i < rows.size() && list.size() < size_t(*limit); ++i)
        list.push_back(proxyJson(*rows[i], form, !checking));
    return jsonReply(Json{
        {"total", rows.size()}, {"offset", *offset}, {"checking", checking}, {"proxies", list}});
}

// The dialog's fields from a body; false with the error set when one is wrong.
bool editValues(Body& body, ProxyEditValues& values) {
    if (auto host = body.text("host")) {
        values.ip = hostNumber(*host);
        if (values.ip == 0) {
            body.fail("PLEASE ENTER PROXY IP AND PORT");
            return false;
        }
    }
    if (auto port = body.number("port"))
        values.port = uint32_t(std::clamp<int64_t>(*port, 0, 65535));
    if (auto types = body.texts("types")) {
        const auto bits = typeBits(*types);
        if (!bits) {
            body.fail("UNKNOWN PROXY TYPE IN types.");
            return false;
        }
        values.types = *bits;
    }
    if (auto login = body.text("login")) values.login = *login;
    if (auto password = body.text("password")) values.password = *password;
    return body.ok();
}

std::optional<std::vector<ProxyPtr>> proxiesByIds(agent::AgentCore& core,
                                                  const std::vector<int64_t>& ids,
                                                  std::string& missing) {
    std::vector<ProxyPtr> out;
    for (int64_t id : ids) {
        ProxyPtr p = id >= 0 && id <= INT32_MAX ? core.proxies().findById(int32_t(id)) : nullptr;
        if (!p || p->isPlaceholder()) {
            missing = "NO PROXY WITH ID " + std::to_string(id) + ".";
            return std::nullopt;
        }
        out.push_back(p);
    }
    return out;
}

// The check runs where the proxy list page runs its own (the page, in the desktop program,
// keeps its rows from reading what the checker writes); the request is queued to it.
ControlResponse startCheck(ApiContext& api, std::vector<ProxyPtr> list) {
    if (api.core.checkRun().running() || api.state.proxyCheckPending())
        return errorReply(409, "A PROXY CHECK IS RUNNING.");
    if (list.empty()) return errorReply(409, "NO PROXIES TO CHECK.");
    api.state.lastProxyCheck = list;
    api.state.proxyCheckRequested();
    api.ui.post(ui::CheckProxies{false, std::move(list)});
    return jsonReply(Json{{"started", true}, {"total", api.state.lastProxyCheck.size()}}, 202);
}

}  // namespace

void addProxyRoutes(Router& router, ApiContext& api) {
    router.add("GET", "/v1/proxies", [&api](const ControlRequest& request, const PathParams&) {
        return listProxies(api.core, request);
    });
    router.add("GET", "/v1/proxies/{}", [&api](const ControlRequest&, const PathParams& p) {
        const auto id = parseId(p[0]);
        const ProxyPtr proxy = id ? api.core.proxies().findById(*id) : nullptr;
        if (!proxy || proxy->isPlaceholder())
            return errorReply(404, "NO PROXY WITH ID " + p[0] + ".");
        const bool checking = api.core.checkRun().running();
        return jsonReply(
            proxyJson(*proxy, int(api.core.settings().locationDisplayForm), !checking));
    });
    router.add("POST", "/v1/proxies", [&api](const ControlRequest& request, const PathParams&) {
        Body body(request.body, {"host", "port", "types", "login", "password"});
        if (!body.ok()) return body.error();
        ProxyEditValues values;
        if (!editValues(body, values)) return body.error();
        if (!api.core.proxies().canAdd()) return errorReply(409, "THE PROXY LIST IS FULL.");
        const bool automatic = api.core.settings().checkProxiesAutomatically.load() != 0;
        Proxy fields;
        bool addressChanged = false;
        if (!saveProxyEdit(fields, values, proxyEditValues(fields), true, automatic,
                           addressChanged))
            return errorReply(400, "PLEASE ENTER PROXY IP AND PORT");
        const ProxyPtr proxy = api.core.proxies().addIfRoom(fields);
        if (!proxy) return errorReply(409, "THE PROXY LIST IS FULL.");
        api.ui.post(ui::ProxyListChanged{});
        if (automatic) api.ui.post(ui::CheckProxies{false, {proxy}});
        return jsonReply(proxyJson(*proxy, int(api.core.settings().locationDisplayForm)), 201);
    });
    router.add(
        "PATCH", "/v1/proxies/{}", [&api](const ControlRequest& request, const PathParams& p) {
            const auto id = parseId(p[0]);
            const ProxyPtr proxy = id ? api.core.proxies().findById(*id) : nullptr;
            if (!proxy || proxy->isPlaceholder())
                return errorReply(404, "NO PROXY WITH ID " + p[0] + ".");
            Body body(request.body, {"host", "port", "types", "login", "password"});
            if (!body.ok()) return body.error();
            if (const std::string used = usedByChains(
                    api.core, *proxy, "PLEASE REMOVE IT FROM PROXY CHAIN(S), THEN TRY AGAIN.");
                !used.empty())
                return errorReply(409, used);
            if (proxy->state == kProxyChecking)
                return errorReply(409, "THE PROXY IS BEING CHECKED.");
            const ProxyEditValues initial = proxyEditValues(*proxy);
            ProxyEditValues values = initial;
            if (!editValues(body, values)) return body.error();
            const bool automatic = api.core.settings().checkProxiesAutomatically.load() != 0;
            bool addressChanged = false;
            bool saved = false;
            api.core.proxies().withLock([&] {
                saved = saveProxyEdit(*proxy, values, initial, false, automatic, addressChanged);
            });
            if (!saved) return errorReply(400, "PLEASE ENTER PROXY IP AND PORT");
            api.ui.post(ui::ProxyListChanged{});
            if (addressChanged && automatic && !api.core.checkRun().running())
                api.core.checkRun().start({proxy});
            return jsonReply(proxyJson(*proxy, int(api.core.settings().locationDisplayForm)));
        });
    router.add("DELETE", "/v1/proxies/{}", [&api](const ControlRequest&, const PathParams& p) {
        const auto id = parseId(p[0]);
        const ProxyPtr proxy = id ? api.core.proxies().findById(*id) : nullptr;
        if (!proxy || proxy->isPlaceholder())
            return errorReply(404, "NO PROXY WITH ID " + p[0] + ".");
        if (const std::string used = usedByChains(
                api.core, *proxy, "PLEASE DELETE IT FROM PROXY CHAIN(S), THEN TRY AGAIN.");
            !used.empty())
            return errorReply(409, used);
        api.core.proxies().deleteEntry(proxy);
        api.ui.post(ui::ProxyListChanged{});
        return jsonReply(Json{{"deleted", Json::array({proxy->id})}});
    });
    // Many at once: {"ids": [...]} or {"all": true}; proxies chains use stay, with the warning.
    router.add("POST", "/v1/proxies/delete",
               [&api](const ControlRequest& request, const PathParams&) {
                   Body body(request.body, {"ids", "all"});
                   const auto ids = body.numbers("ids");
                   const auto all = body.flag("all");
                   if (!body.ok()) return body.error();
                   std::vector<ProxyPtr> chosen;
                   if (all.value_or(false)) {
                       for (const ProxyPtr& p : api.core.proxies().snapshot())
                           if (!p->isPlaceholder()) chosen.push_back(p);
                   } else if (ids) {
                       std::string missing;
                       auto found = proxiesByIds(api.core, *ids, missing);
                       if (!found) return errorReply(404, missing);
                       chosen = std::move(*found);
                   } else {
                       return errorReply(400, "GIVE ids OR all.");
                   }
                   std::vector<ProxyPtr> unused;
                   Json kept = Json::array();
                   for (const ProxyPtr& p : chosen) {
                       const std::string used = usedByChains(
                           api.core, *p, "PLEASE DELETE IT FROM PROXY CHAIN(S), THEN TRY AGAIN.");
                       if (used.empty())
                           unused.push_back(p);
                       else
                           kept.push_back(Json{{"id", p->id}, {"reason", used}});
                   }
                   api.core.proxies().deleteEntries(unused);
                   Json deleted = Json::array();
                   for (const ProxyPtr& p : unused) deleted.push_back(p->id);
                   api.ui.post(ui::ProxyListChanged{});
                   return jsonReply(Json{{"deleted", deleted}, {"kept", kept}});
               });
    // The body is the list's text; the query chooses the format as the import dialog does:
    // format=ip-port (the default) or format=columns with ip_column, port_column,
    // location_column and locations=0|1; web=1 imports web proxies.
    router.add(
        "POST", "/v1/proxies/import", [&api](const ControlRequest& request, const PathParams&) {
            Settings& s = api.core.settings();
            CollectingSink sink;
            StoreProxyList list(api.core.proxies());
            CountryLookup countries(api.core.countries());
            LogEventRecorder events(api.core.log());
            ImportContext context{list,   &countries, events,
                                  api.ui, sink,       s.checkProxiesAutomatically.load() != 0};
            const std::string text = textModeText(request.body);
            if (queryText(request, "web") == "1") {
                ProxyBatch batch;
                list.prepare(batch);
                const WebProxyImport result = importWebProxyText(text, &countries, batch);
                const size_t added = list.append(batch.proxies());
                events.record(kEventUpdate,
                              "IMPORTED " + std::to_string(added) + " CGI PROXIE(S).");
                api.ui.post(ui::ProxyListChanged{});
                if (result.wrongFormat)
                    return errorReply(
                        400, "ERROR! WRONG FILE FORMAT. MAKE SURE IT'S A FILE WITH CGI PROXIES");
                return jsonReply(Json{{"added", added}});
            }
            ImportSettings settings;
            const std::string format = queryText(request, "format");
            if (format.empty() || format == "ip-port") {
                settings.chooseIpPortFormat();
            } else if (format == "columns") {
                settings.chooseColumnFormat();
                const auto ip = queryNumber(request, "ip_column", s.importIpColumn.load());
                const auto port = queryNumber(request, "port_column", s.importPortColumn.load());
                const auto location =
                    queryNumber(request, "location_column", s.importLocationColumn.load());
                if (!ip || !port || !location) return errorReply(400, "COLUMNS MUST BE NUMBERS.");
                settings.ipColumn = int(correctSetting("import_ip_column", *ip));
                settings.portColumn = int(correctSetting("import_port_column", *port));
                settings.locationColumn = int(correctSetting("import_location_column", *location));
                settings.takeLocations = queryText(request, "locations") != "0";
            } else {
                return errorReply(400, "UNKNOWN FORMAT: " + format);
            }
            const size_t added = importProxies(text, settings, context);
            return jsonReply(Json{{"added", added}, {"total", api.core.proxies().count()}});
        });
    // fields=0;1;2 (the export dialog's field numbers) or the stored choice; ipport=1;
    // separator=N; format=text|html; ids=1,2,3 (all ordinary proxies without it).
    router.add(
        "GET", "/v1/proxies/export", [&api](const ControlRequest& request, const PathParams&) {
            Settings& s = api.core.settings();
            ExportSettings settings;
            std::string fields = queryText(request, "fields");
            if (!fields.empty() && fields.back() != ';') fields += ';';
            settings.fields = parseExportFields(fields.empty() ? s.exportFields.get() : fields);
            if (fields.empty() && settings.fields.empty()) settings.fields = {kFieldIp, kFieldPort};
            settings.ipPort = request.query.count("ipport") ? queryText(request, "ipport") == "1"
                                                            : s.exportAddressForm.load() != 0;
            const auto separator = queryNumber(request, "separator", s.exportSeparator.load());
            if (!separator || *separator < 0 || *separator >= kSeparatorCount)
                return errorReply(400, "UNKNOWN SEPARATOR.");
            settings.separator = int(*separator);
            if (settings.fields.empty()) return errorReply(400, "NO FIELDS SELECTED");
            std::vector<ProxyPtr> chosen;
            if (const std::string ids = queryText(request, "ids"); !ids.empty()) {
                std::vector<int64_t> numbers;
                size_t pos = 0;
                while (pos <= ids.size()) {
                    size_t end = ids.find(',', pos);
                    if (end == std::string::npos) end = ids.size();
                    const auto id = parseId(std::string_view(ids).substr(pos, end - pos));
                    if (!id) return errorReply(400, "IDS MUST BE NUMBERS.");
                    numbers.push_back(*id);
                    pos = end + 1;
                }
                std::string missing;
                auto found = proxiesByIds(api.core, numbers, missing);
                if (!found) return errorReply(404, missing);
                chosen = std::move(*found);
            } else {
                for (const ProxyPtr& p : api.core.proxies().snapshot())
                    if (!p->isPlaceholder()) chosen.push_back(p);
            }
            if (api.core.checkRun().running()) return errorReply(409, "A PROXY CHECK IS RUNNING.");
            std::vector<const Proxy*> proxies;
            for (const ProxyPtr& p : chosen) proxies.push_back(p.get());
            const bool html = queryText(request, "format") == "html";
            ControlResponse response;
            response.body = html ? exportHtml(proxies, settings) : exportText(proxies, settings);
            response.status = 200;
            return response;
        });
    // {"ids": [...]}, {"only_unknown": true} or {} for every ordinary proxy.
    router.add("POST", "/v1/proxies/check",
               [&api](const ControlRequest& request, const PathParams&) {
                   Body body(request.body, {"ids", "only_unknown"}, false);
                   const auto ids = body.numbers("ids");
                   const bool onlyUnknown = body.flag("only_unknown").value_or(false);
                   if (!body.ok()) return body.error();
                   std::vector<ProxyPtr> list;
                   if (ids) {
                       std::string missing;
                       auto found = proxiesByIds(api.core, *ids, missing);
                       if (!found) return errorReply(404, missing);
                       list = std::move(*found);
                   } else {
                       for (const ProxyPtr& p : api.core.proxies().snapshot()) {
                           if (p->isPlaceholder()) continue;
                           if (onlyUnknown && p->state.load() != kProxyUnknown) continue;
                           list.push_back(p);
                       }
                   }
                   return startCheck(api, std::move(list));
               });
    router.add("GET", "/v1/proxies/check", [&api](const ControlRequest&, const PathParams&) {
        const checking::CheckTally t = api.core.checkRun().tally();
        const bool running = api.core.checkRun().running() || api.state.proxyCheckPending();
        Json results = Json::array();
        const int form = int(api.core.settings().locationDisplayForm);
        if (!running)
            for (const ProxyPtr& p : api.state.lastProxyCheck)
                results.push_back(proxyJson(*p, form));
        return jsonReply(Json{{"running", running},
                              {"total", t.total},
                              {"checked", t.checked},
                              {"good", t.good},
                              {"bad", t.bad},
                              {"results", results}});
    });
    router.add("DELETE", "/v1/proxies/check", [&api](const ControlRequest&, const PathParams&) {
        api.core.checkRun().abort();
        return jsonReply(Json{{"aborting", api.core.checkRun().running()}});
    });
}

}  // namespace orq::control
