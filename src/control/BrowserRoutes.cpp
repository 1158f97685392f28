// Browser identity (its settings by name), the proxy writers of the browser settings page
// (system proxy, Opera, Firefox) and the scheduler of proxy list updates and checks.

#include "agent/AgentCore.h"
#include "agent/SettingsChange.h"
#include "browser/BrowserConfigurator.h"
#include "browser/QuestionSink.h"
#include "control/ApiSupport.h"
#include "control/ControlApi.h"
#include "control/ControlJson.h"

namespace orq::control {

namespace {

const char* const kIdentity[] = {"change_browser_identity",
                                 "custom_user_agent",
                                 "system_name",
                                 "browser_name",
                                 "custom_user_agent_text",
                                 "change_referrer",
                                 "referrer",
                                 "block_applets",
                                 "block_scripts"};

int tabOf(const std::string& name) {
    if (name == "system") return browser::kTabSystemProxy;
    if (name == "opera") return browser::kTabOpera;
    if (name == "firefox") return browser::kTabFirefox;
    return -1;
}

const char* const kTabNames[] = {"system", "opera", "firefox"};

Json identityJson(const Settings& s) {
    Json j = Json::object();
    for (const char* name : kIdentity) {
        const SettingInfo& setting = *findSetting(name);
        const SettingValue v = readSetting(s, setting);
        if (setting.kind == SettingKind::Flag)
            j[name] = std::get<int64_t>(v) != 0;
        else
            j[name] = std::get<std::string>(v);
    }
    j["user_agent"] = s.effectiveUserAgent.get();
    return j;
}

// One half of the scheduler: "update" or "check".
struct Half {
    const char* name;
    SettingU8 Settings::*on;
    SettingU8 Settings::*mode;
    SettingU32 Settings::*time;
    SettingU32 Settings::*days;
    const char* noDays;
    const char* tooShort;
};
const Half kHalves[] = {
    {"update", &Settings::autoUpdate, &Settings::updateMode, &Settings::updateTime,
     &Settings::updateDays, "PLEASE SELECT DAYS OF WEEK FOR PROXY LIST UPDATE.",
     "MINIMUM INTERVAL FOR PROXY LIST UPDATING IS 10 MINUTES."},
    {"check", &Settings::autoCheck, &Settings::checkMode, &Settings::checkTime,
     &Settings::checkDays, "PLEASE SELECT DAYS OF WEEK FOR PROXY LIST CHECKING.",
     "MINIMUM INTERVAL FOR PROXY LIST CHECKING IS 10 MINUTES."},
};

Json halfJson(const Settings& s, const Half& h) {
    const uint32_t time = (s.*h.time).load();
    return Json{{"on", (s.*h.on).load() != 0},
                {"mode", (s.*h.mode).load() ? "every" : "at"},
                {"hours", time >> 16},
                {"minutes", time & 0xFFFF},
                {"days", (s.*h.days).load()}};
}

}  // namespace

void addBrowserRoutes(Router& router, ApiContext& api) {
    router.add("GET", "/v1/browser/identity", [&api](const ControlRequest&, const PathParams&) {
        return jsonReply(identityJson(api.core.settings()));
    });
    router.add("PUT", "/v1/browser/identity",
               [&api](const ControlRequest& request, const PathParams&) {
                   Body body(request.body,
                             {kIdentity[0], kIdentity[1], kIdentity[2], kIdentity[3], kIdentity[4],
                              kIdentity[5], kIdentity[6], kIdentity[7], kIdentity[8]});
                   if (!body.ok()) return body.error();
                   agent::SettingsChange change;
                   for (const char* name : kIdentity) {
                       const SettingInfo* setting = findSetting(name);
                       if (setting->kind == SettingKind::Flag) {
                           if (auto f = body.flag(name))
                               change.values.emplace_back(setting, int64_t(*f ? 1 : 0));
                       } else if (auto t = body.text(name)) {
                           change.values.emplace_back(setting, *t);
                       }
                   }
                   if (!body.ok()) return body.error();
                   CollectingSink sink;
                   agent::applySettingsChange(api.core, change, sink);
                   return jsonReply(identityJson(api.core.settings()));
               });
    router.add("GET", "/v1/browser/targets", [&api](const ControlRequest&, const PathParams&) {
        CollectingSink sink;
        browser::FixedAnswer no(false);
        browser::BrowserConfigurator configurator(browser::BrowserPaths::fromEnvironment(),
                                                  api.core.systemProxy(), sink, no);
        configurator.refreshAll();
        Json j = Json::object();
        for (int tab = 0; tab < browser::kTabCount; ++tab)
            j[kTabNames[tab]] = configurator.list(tab);
        return jsonReply(j);
    });
    // {"tab": "system"|"opera"|"firefox", "rows": [...] (all without it), "set": true|false,
    //  "close_browser": true}: SET / REMOVE PROXY SETTINGS; a running browser is closed only
    // when close_browser says so.
    router.add(
        "POST", "/v1/browser/proxy", [&api](const ControlRequest& request, const PathParams&) {
            Body body(request.body, {"tab", "rows", "set", "close_browser"});
            const auto tabName = body.text("tab");
            const auto rows = body.numbers("rows");
            const bool set = body.flag("set").value_or(true);
            const bool close = body.flag("close_browser").value_or(false);
            if (!body.ok()) return body.error();
            const int tab = tabOf(tabName.value_or(""));
            if (tab < 0) return errorReply(400, "FIELD tab MUST BE system, opera OR firefox.");
            CollectingSink sink;
            browser::FixedAnswer answer(close);
            browser::BrowserConfigurator configurator(browser::BrowserPaths::fromEnvironment(),
                                                      api.core.systemProxy(), sink, answer);
            configurator.refresh(tab);
            std::vector<int> chosen;
            if (rows) {
                for (int64_t r : *rows)
                    chosen.push_back(int(std::clamp<int64_t>(r, -1, INT32_MAX)));
            } else {
                for (size_t i = 0; i < configurator.list(tab).size(); ++i) chosen.push_back(int(i));
            }
            const browser::ProxyOutcome outcome =
                set ? configurator.setProxySettings(tab, chosen, api.core.settings().listenPort)
                    : configurator.removeProxySettings(tab, chosen);
            Json reply{{"messages", sink.all()}};
            switch (outcome) {
                case browser::ProxyOutcome::Completed:
                    reply["done"] = true;
                    return jsonReply(reply);
                case browser::ProxyOutcome::Declined:
                    return errorReply(
                        409, sink.empty()
                                 ? "THE BROWSER IS RUNNING: SEND close_browser TO CLOSE IT."
                                 : sink.firstText());
                default:
                    return errorReply(409, sink.empty() ? "OPERATION FAILED." : sink.firstText());
            }
        });
    router.add("GET", "/v1/scheduler", [&api](const ControlRequest&, const PathParams&) {
        const Settings& s = api.core.settings();
        return jsonReply(Json{{"update", halfJson(s, kHalves[0])},
                              {"check", halfJson(s, kHalves[1])},
                              {"use_web_update", s.useWebUpdate.load() != 0}});
    });
    // {"update": {"on", "mode": "at"|"every", "hours", "minutes", "days"}, "check": {...}}:
    // the scheduler page's APPLY with its warnings.
    router.add("PUT", "/v1/scheduler", [&api](const ControlRequest& request, const PathParams&) {
        Body body(request.body, {"update", "check"});
        if (!body.ok()) return body.error();
        Settings& s = api.core.settings();
        struct Planned {
            bool on;
            uint8_t mode;
            uint32_t time;
            uint32_t days;
        } planned[2];
        for (int i = 0; i < 2; ++i) {
            const Half& h = kHalves[i];
            const uint32_t time = (s.*h.time).load();
            planned[i] = {(s.*h.on).load() != 0, (s.*h.mode).load(), time, (s.*h.days).load()};
            const Json* half = body.raw(h.name);
            if (!half) continue;
            Body part(half->dump(), {"on", "mode", "hours", "minutes", "days"});
            if (!part.ok()) return part.error();
            if (auto on = part.flag("on")) planned[i].on = *on;
            if (auto mode = part.text("mode")) {
                if (*mode != "at" && *mode != "every")
                    return errorReply(400, "MODE MUST BE at OR every.");
                planned[i].mode = *mode == "every" ? 1 : 0;
            }
            int64_t hours = time >> 16, minutes = time & 0xFFFF;
            if (auto n = part.number("hours")) hours = std::clamp<int64_t>(*n, 0, 23);
            if (auto n = part.number("minutes")) minutes = *n >= 60 ? 59 : std::max<int64_t>(*n, 0);
            if (auto n = part.number("days"))
                planned[i].days = uint32_t(std::clamp<int64_t>(*n, 0, 127));
            if (!part.ok()) return part.error();
            planned[i].time = uint32_t(hours << 16 | minutes);
        }
        for (int i = 0; i < 2; ++i)
            if (planned[i].on && planned[i].days == 0) return errorReply(400, kHalves[i].noDays);
        for (int i = 0; i < 2; ++i)
            if (planned[i].mode == 1 && (planned[i].time >> 16) == 0 &&
                (planned[i].time & 0xFFFF) < 10)
                return errorReply(400, kHalves[i].tooShort);
        for (int i = 0; i < 2; ++i) {
            const Half& h = kHalves[i];
            const uint32_t applied = (s.*h.time).load();
            s.*h.on = planned[i].on ? 1 : 0;
            s.*h.mode = planned[i].mode;
            s.*h.time = planned[i].time;
            s.*h.days = planned[i].days;
            if (planned[i].on && planned[i].mode == 1 && planned[i].time != applied)
                api.core.restartScheduleInterval(i == 1);
        }
        return jsonReply(Json{{"update", halfJson(s, kHalves[0])},
                              {"check", halfJson(s, kHalves[1])},
                              {"use_web_update", s.useWebUpdate.load() != 0}});
    });
}

}  // namespace orq::control
