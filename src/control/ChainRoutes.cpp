// Chains: list; create and modify through the chain editor's session (composition rules,
// random links with their filters); delete; start, stop; the default per protocol; the
// rotation settings; the chain check with its path text and per-hop times.

#include "agent/AgentCore.h"
#include "agent/ChainListControl.h"
#include "agent/SettingsChange.h"
#include "control/ApiState.h"
#include "control/ApiSupport.h"
#include "control/ControlApi.h"
#include "control/ControlJson.h"
#include "core/ChainEditSession.h"
#include "core/UiNotifier.h"
#include "proxylist/ProxyFilterRule.h"

namespace orq::control {

namespace {

const char* const kStopFirst = "PLEASE STOP THE PROXY CHAIN AND TRY AGAIN.";

std::vector<ProxyPtr> linksOf(agent::AgentCore& core, const Chain& chain) {
    std::vector<int32_t> ids;
    {
        std::lock_guard lock(chain.mutex);
        ids = chain.linkIds;
    }
    std::vector<ProxyPtr> links;
    for (int32_t id : ids)
        if (ProxyPtr p = core.proxies().findById(id)) links.push_back(p);
    return links;
}

Json describe(ApiContext& api, const Chain& chain) {
    Json j =
        chainJson(chain, linksOf(api.core, chain), int(api.core.settings().locationDisplayForm),
                  !api.core.checkRun().running());
    agent::ChainListControl control(api.core.chains(), api.core.proxies(), api.core.settings());
    j["broken"] = control.looksBroken(chain);
    if (std::string hops = api.state.hopText(chain); !hops.empty()) j["path"] = hops;
    if (const auto health = api.core.chainHealth().find(chain)) {
        Json last = {{"checked_at", health->checkedAt},
                     {"passed", health->passed},
                     {"background", health->background},
                     {"time", health->latencyMs}};
        if (health->speedMeasured) last["kib_per_second"] = health->speedKiBs;
        if (!health->speedFailure.empty()) last["speed_failure"] = health->speedFailure;
        if (health->site.kind != checking::SiteVerdict::Kind::None)
            last["site"] = checking::siteVerdictText(health->site);
        j["last_check"] = std::move(last);
    }
    return j;
}

ChainPtr chainOf(agent::AgentCore& core, const std::string& text) {
    const auto id = parseId(text);
    return id ? core.chains().findById(*id) : nullptr;
}

ControlResponse noChain(const std::string& id) {
    return errorReply(404, "NO PROXY CHAIN WITH ID " + id + ".");
}

std::string upperText(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return text;
}

// A random link's filter from {"types": [...], "anonymities": [...], "locations": [...],
// "port": N, "faster_than": MS}.
bool randomFilter(const Json& spec, uint32_t fasterThanDefault, ProxyFilter& filter,
                  std::string& error) {
    filter = ProxyFilter{};
    filter.fasterThan = fasterThanDefault;
    if (!spec.is_object()) {
        error = "A RANDOM LINK IS AN OBJECT OF FILTER FIELDS.";
        return false;
    }
    for (const auto& item : spec.items()) {
        const std::string& key = item.key();
        const Json& v = item.value();
        if (key == "port" || key == "faster_than") {
            if (!v.is_number_integer()) {
                error = "FILTER FIELD " + key + " MUST BE A NUMBER.";
                return false;
            }
            const int64_t n = v.get<int64_t>();
            if (key == "port")
                filter.port = clampFilterPort(n);
            else
                filter.fasterThan = uint32_t(std::clamp<int64_t>(n, 0, 600000));
        } else if (key == "types" || key == "anonymities" || key == "locations") {
            std::vector<std::string> names;
            if (!v.is_array()) {
                error = "FILTER FIELD " + key + " MUST BE A LIST OF TEXTS.";
                return false;
            }
            for (const Json& n : v) {
                if (!n.is_string()) {
                    error = "FILTER FIELD " + key + " MUST BE A LIST OF TEXTS.";
                    return false;
                }
                names.push_back(upperText(n.get<std::string>()));
            }
            if (key == "types" && !typeBits(names)) {
                error = "UNKNOWN PROXY TYPE IN A RANDOM LINK.";
                return false;
            }
            const std::string list = filterListText(names);
            if (key == "types") filter.types = list;
            if (key == "anonymities") filter.anonymities = list;
            if (key == "locations") filter.locations = list;
        } else {
            error = "UNKNOWN FILTER FIELD: " + key;
            return false;
        }
    }
    return true;
}

// The editor's OK over a body: name, port, type, default, links. A new chain that fails is
// deleted again, as the editor's CANCEL does.
ControlResponse edit(ApiContext& api, const ChainPtr& chain, Body& body, bool isNew) {
    ChainEditSession session(api.core.chains(), api.core.proxies(), chain);
    ChainFields fields = session.openedFields();
    if (auto name = body.text("name")) fields.name = *name;
    if (auto port = body.number("port")) fields.port = clampChainPort(std::to_string(*port));
    if (auto type = body.text("type")) {
        fields.type = chainTypeFromName(*type);
        if (!fields.type) body.fail("UNKNOWN CHAIN TYPE: " + *type);
    }
    if (auto isDefault = body.flag("default")) fields.isDefault = *isDefault;
    const bool replaceDefault = body.flag("replace_default").value_or(false);
    if (!body.ok()) return body.error();
    if (const Json* links = body.raw("links")) {
        if (!links->is_array()) {
            session.cancel();
            return errorReply(400, "FIELD links MUST BE A LIST.");
        }
        std::vector<int> all;
        for (size_t i = 0; i < session.rows().size(); ++i) all.push_back(int(i));
        session.removeRows(all);
        for (const Json& link : *links) {
            std::string error;
            if (link.is_number_integer()) {
                const int64_t id = link.get<int64_t>();
                ProxyPtr p =
                    id >= 0 && id <= INT32_MAX ? api.core.proxies().findById(int32_t(id)) : nullptr;
                if (!p || p->isPlaceholder()) {
                    session.cancel();
                    return errorReply(404, "NO PROXY WITH ID " + std::to_string(id) + ".");
                }
                if (!session.addProxies({p}).empty()) {
                    session.cancel();
                    return errorReply(400, p->host + ":" + std::to_string(p->port) +
                                               " HAS NO PROXY TYPE: CHECK IT FIRST.");
                }
            } else if (link.is_object() && link.contains("random")) {
                ProxyFilter filter;
                if (!randomFilter(link["random"], api.core.settings().fasterThanDefault, filter,
                                  error)) {
                    session.cancel();
                    return errorReply(400, error);
                }
                session.addRandom(filter);
            } else {
                session.cancel();
                return errorReply(400, "A LINK IS A PROXY ID OR {\"random\": {...}}.");
            }
        }
    }
    const CompositionError error = session.check(fields);
    if (error != CompositionError::None) {
        session.cancel();
        return errorReply(400, compositionMessage(error, fields.port));
    }
    if (fields.isDefault) {
        if (ChainPtr other = session.otherDefault(fields.type)) {
            if (!replaceDefault) {
                session.cancel();
                return errorReply(409, "ARE YOU SURE YOU WANT TO CHANGE DEFAULT " +
                                           defaultQuestionTypeName(fields.type) +
                                           " PROXY CHAIN? (SEND replace_default TO CONFIRM)");
            }
            other->defaultFlag = 0;
        }
    }
    session.commit(fields);
    if (!isNew) {
        std::lock_guard lock(chain->mutex);
        chain->resolvedLinks.clear();
    }
    api.ui.post(ui::ListenerStateChanged{});
    api.ui.post(ui::ProxyListChanged{});
    if (api.core.settings().checkChainsAutomatically.load()) api.state.startChainCheck({chain});
    return jsonReply(describe(api, *chain), isNew ? 201 : 200);
}

const char* const kChainFields[] = {"name", "port", "type", "default", "replace_default", "links"};

Body chainBody(const ControlRequest& request) {
    return Body(request.body, {kChainFields[0], kChainFields[1], kChainFields[2], kChainFields[3],
                               kChainFields[4], kChainFields[5]});
}

}  // namespace

void addChainRoutes(Router& router, ApiContext& api) {
    router.add("GET", "/v1/chains", [&api](const ControlRequest&, const PathParams&) {
        Json list = Json::array();
        for (const ChainPtr& chain : api.core.chains().snapshot())
            list.push_back(describe(api, *chain));
        return jsonReply(Json{{"chains", list}});
    });
    router.add("GET", "/v1/chains/{}", [&api](const ControlRequest&, const PathParams& p) {
        const ChainPtr chain = chainOf(api.core, p[0]);
        if (!chain) return noChain(p[0]);
        return jsonReply(describe(api, *chain));
    });
    router.add("POST", "/v1/chains", [&api](const ControlRequest& request, const PathParams&) {
        Body body = chainBody(request);
        if (!body.ok()) return body.error();
        if (api.state.chainCheckRunning())
            return errorReply(409, "A PROXY CHAIN CHECK IS RUNNING.");
        agent::ChainListControl control(api.core.chains(), api.core.proxies(), api.core.settings());
        const ChainPtr chain = control.addNewChain();
        ControlResponse response = edit(api, chain, body, true);
        if (response.status >= 300) {
            api.core.chains().deleteChain(chain);
            api.ui.post(ui::ListenerStateChanged{});
        }
        return response;
    });
    router.add("PATCH", "/v1/chains/{}",
               [&api](const ControlRequest& request, const PathParams& p) {
                   const ChainPtr chain = chainOf(api.core, p[0]);
                   if (!chain) return noChain(p[0]);
                   Body body = chainBody(request);
                   if (!body.ok()) return body.error();
                   if (chain->state.load() != kChainStopped)
                       return errorReply(409, chain->name + ": " + kStopFirst);
                   return edit(api, chain, body, false);
               });
    router.add("DELETE", "/v1/chains/{}", [&api](const ControlRequest&, const PathParams& p) {
        const ChainPtr chain = chainOf(api.core, p[0]);
        if (!chain) return noChain(p[0]);
        agent::ChainListControl control(api.core.chains(), api.core.proxies(), api.core.settings());
        if (!control.deleteChains({chain}).empty())
            return errorReply(409, chain->name + ": " + kStopFirst);
        api.ui.post(ui::ListenerStateChanged{});
        api.ui.post(ui::ProxyListChanged{});
        return jsonReply(Json{{"deleted", chain->id}});
    });
    for (const char* action : {"start", "stop"}) {
        const bool start = std::string_view(action) == "start";
        router.add("POST", std::string("/v1/chains/{}/") + action,
                   [&api, start](const ControlRequest&, const PathParams& p) {
                       const ChainPtr chain = chainOf(api.core, p[0]);
                       if (!chain) return noChain(p[0]);
                       const uint8_t state = chain->state.load();
                       if (state == kChainChecking)
                           return errorReply(409, "THE PROXY CHAIN IS BEING CHECKED.");
                       if ((state == kChainStopped) == start) {
                           agent::ChainListControl control(api.core.chains(), api.core.proxies(),
                                                           api.core.settings());
                           control.run({chain});
                       }
                       return jsonReply(
                           Json{{"id", chain->id}, {"requested", start ? "start" : "stop"}}, 202);
                   });
    }
    // The "D" cell: {"default": true|false}; a present default of the type is replaced.
    router.add("PUT", "/v1/chains/{}/default",
               [&api](const ControlRequest& request, const PathParams& p) {
                   const ChainPtr chain = chainOf(api.core, p[0]);
                   if (!chain) return noChain(p[0]);
                   Body body(request.body, {"default"});
                   const auto on = body.flag("default");
                   if (!body.ok()) return body.error();
                   if (!on) return errorReply(400, "FIELD default IS MISSING.");
                   agent::ChainListControl control(api.core.chains(), api.core.proxies(),
                                                   api.core.settings());
                   if ((chain->defaultFlag.load() != 0) != *on)
                       control.applyDefaultToggle(chain, control.planDefaultToggle(chain));
                   api.ui.post(ui::ListenerStateChanged{});
                   return jsonReply(describe(api, *chain));
               });
    router.add("GET", "/v1/defaults", [&api](const ControlRequest&, const PathParams&) {
        Json j = Json::object();
        for (const char* name : {"HTTP", "HTTPS", "SOCKS4", "SOCKS4A", "SOCKS5", "SOCKS5AUTH"}) {
            const ChainPtr chain = api.core.chains().defaultChainFor(chainTypeFromName(name));
            j[name] = chain ? Json(chain->id) : Json();
        }
        return jsonReply(j);
    });
    // Rotation: the chain settings the chain page keeps, by their setting names.
    static const char* const kRotation[] = {
        "auto_change_chains",           "change_mode",           "selection_mode",
        "change_every_minutes",         "change_every_requests", "select_another_chain_if_failed",
        "clear_in_use_if_chain_failed", "chain_attempts",        "block_requests_if_chain_failed"};
    router.add("GET", "/v1/rotation", [&api](const ControlRequest&, const PathParams&) {
        Json j = Json::object();
        for (const char* name : kRotation)
            j[name] = std::get<int64_t>(readSetting(api.core.settings(), *findSetting(name)));
        return jsonReply(j);
    });
    router.add("PUT", "/v1/rotation", [&api](const ControlRequest& request, const PathParams&) {
        Body body(request.body,
                  {kRotation[0], kRotation[1], kRotation[2], kRotation[3], kRotation[4],
                   kRotation[5], kRotation[6], kRotation[7], kRotation[8]});
        if (!body.ok()) return body.error();
        agent::SettingsChange change;
        for (const char* name : kRotation) {
            const SettingInfo* setting = findSetting(name);
            std::optional<int64_t> value;
            if (setting->kind == SettingKind::Flag) {
                if (auto f = body.flag(name)) value = *f ? 1 : 0;
            } else {
                value = body.number(name);
            }
            if (value) change.values.emplace_back(setting, *value);
        }
        if (!body.ok()) return body.error();
        CollectingSink sink;
        agent::applySettingsChange(api.core, change, sink);
        Json j = Json::object();
        for (const char* name : kRotation)
            j[name] = std::get<int64_t>(readSetting(api.core.settings(), *findSetting(name)));
        return jsonReply(j);
    });
    // {"ids": [...]} or {} for every chain.
    router.add("POST", "/v1/chains/check",
               [&api](const ControlRequest& request, const PathParams&) {
                   Body body(request.body, {"ids"}, false);
                   const auto ids = body.numbers("ids");
                   if (!body.ok()) return body.error();
                   std::vector<ChainPtr> list;
                   if (ids) {
                       for (int64_t id : *ids) {
                           ChainPtr c = id >= 0 && id <= INT32_MAX
                                            ? api.core.chains().findById(int32_t(id))
                                            : nullptr;
                           if (!c) return noChain(std::to_string(id));
                           list.push_back(c);
                       }
                   } else {
                       list = api.core.chains().snapshot();
                   }
                   if (list.empty()) return errorReply(409, "NO PROXY CHAINS TO CHECK.");
                   if (!api.state.startChainCheck(std::move(list)))
                       return errorReply(409, "A PROXY CHAIN CHECK IS RUNNING.");
                   return jsonReply(Json{{"started", true}}, 202);
               });
    router.add("GET", "/v1/chains/check", [&api](const ControlRequest&, const PathParams&) {
        const bool running = api.state.chainCheckRunning();
        Json results = Json::array();
        for (const ChainCheckResult& r : api.state.chainCheckResults()) {
            Json hops = Json::array();
            for (const checking::HopTime& h : r.report.hops)
                hops.push_back(
                    Json{{"host", h.host}, {"port", h.port}, {"ms", h.ms}, {"failed", h.failed}});
            results.push_back(Json{{"id", r.chain->id},
                                   {"name", r.chain->name},
                                   {"done", r.done},
                                   {"ok", r.report.ok},
                                   {"path", r.done ? checking::hopSummary(r.report) : ""},
                                   {"failure", r.report.failure},
                                   {"hops", hops},
                                   {"anonymity", anonymityText(r.chain->anonymity.load())},
                                   {"time_ms", r.chain->responseTime.load()}});
        }
        return jsonReply(Json{{"running", running}, {"results", results}});
    });
    router.add("DELETE", "/v1/chains/check", [&api](const ControlRequest&, const PathParams&) {
        api.state.abortChainCheck();
        return jsonReply(Json{{"aborting", api.state.chainCheckRunning()}});
    });
}

}  // namespace orq::control
