// Settings by name: every named setting, one setting with its range and default, and a change
// of several at once with the pages' corrections.

#include "agent/AgentCore.h"
#include "agent/SettingsChange.h"
#include "control/ApiSupport.h"
#include "control/ControlApi.h"
#include "control/ControlJson.h"

namespace orq::control {

namespace {

Json valueJson(const Settings& s, const SettingInfo& setting) {
    const SettingValue value = readSetting(s, setting);
    if (setting.kind == SettingKind::Secret || setting.kind == SettingKind::SecretList)
        return std::get<std::string>(value).empty() ? "" : "********";
    if (setting.kind == SettingKind::Flag) return std::get<int64_t>(value) != 0;
    if (const auto* n = std::get_if<int64_t>(&value)) return *n;
    return std::get<std::string>(value);
}

const char* kindName(SettingKind kind) {
    switch (kind) {
        case SettingKind::Flag:
            return "flag";
        case SettingKind::Number:
            return "number";
        case SettingKind::Text:
            return "text";
        case SettingKind::Secret:
        case SettingKind::SecretList:
            return "secret";
    }
    return "";
}

Json describe(const Settings& s, const SettingInfo& setting) {
    Json j{
        {"name", setting.name}, {"kind", kindName(setting.kind)}, {"value", valueJson(s, setting)}};
    if (setting.kind == SettingKind::Number) {
        j["lower"] = setting.lower;
        j["upper"] = setting.upper;
    }
    if (const auto def = settingDefault(setting.field);
        def && setting.kind != SettingKind::Secret) {
        if (const auto* n = std::get_if<int64_t>(&*def))
            j["default"] = setting.kind == SettingKind::Flag ? Json(*n != 0) : Json(*n);
        else
            j["default"] = std::get<std::string>(*def);
    }
    return j;
}

}  // namespace

void addSettingsRoutes(Router& router, ApiContext& api) {
    router.add("GET", "/v1/settings", [&api](const ControlRequest& request, const PathParams&) {
        // describe=1: every setting with its kind, range and default, in settings.dat order
        // (a form of every field in one request).
        if (queryText(request, "describe") == "1") {
            Json list = Json::array();
            for (const SettingInfo& setting : settingsTable())
                list.push_back(describe(api.core.settings(), setting));
            return jsonReply(Json{{"settings", list}});
        }
        Json all = Json::object();
        for (const SettingInfo& setting : settingsTable())
            if (setting.byName)
                all[std::string(setting.name)] = valueJson(api.core.settings(), setting);
        return jsonReply(all);
    });
    router.add("GET", "/v1/settings/{}", [&api](const ControlRequest&, const PathParams& p) {
        const SettingInfo* setting = findSetting(p[0]);
        if (!setting) return errorReply(404, "UNKNOWN SETTING: " + p[0]);
        return jsonReply(describe(api.core.settings(), *setting));
    });
    router.add("PUT", "/v1/settings", [&api](const ControlRequest& request, const PathParams&) {
        const Json parsed = Json::parse(request.body, nullptr, false);
        if (parsed.is_discarded()) return errorReply(400, "MALFORMED JSON BODY.");
        if (!parsed.is_object() || parsed.empty())
            return errorReply(400, "THE BODY MUST BE A JSON OBJECT OF SETTINGS.");
        agent::SettingsChange change;
        for (const auto& item : parsed.items()) {
            const SettingInfo* setting = findSetting(item.key());
            if (!setting) return errorReply(400, "UNKNOWN SETTING: " + item.key());
            const Json& v = item.value();
            if (v.is_boolean())
                change.values.emplace_back(setting, int64_t(v.get<bool>() ? 1 : 0));
            else if (v.is_number_integer())
                change.values.emplace_back(
                    setting, v.is_number_unsigned() && v.get<uint64_t>() > uint64_t(INT64_MAX)
                                 ? INT64_MAX
                                 : v.get<int64_t>());
            else if (v.is_string())
                change.values.emplace_back(setting, v.get<std::string>());
            else
                return errorReply(400,
                                  "SETTING " + item.key() + " TAKES A NUMBER, A FLAG OR A TEXT.");
        }
        if (std::string error = agent::checkSettingsChange(api.core, change); !error.empty())
            return errorReply(400, error);
        CollectingSink sink;
        agent::applySettingsChange(api.core, change, sink);
        Json applied = Json::object();
        for (const auto& [setting, value] : change.values)
            applied[std::string(setting->name)] = valueJson(api.core.settings(), *setting);
        Json reply{{"applied", applied}};
        if (!sink.empty()) reply["messages"] = sink.all();
        return jsonReply(reply);
    });
}

}  // namespace orq::control
