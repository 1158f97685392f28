#include "control/ControlJson.h"

namespace orq::control {

Json proxyJson(const Proxy& p, int locationForm, bool withCheckFields) {
    Json j{{"id", p.id},
           {"host", p.host},
           {"port", p.port},
           {"state", proxyStateText(p.state.load())},
           {"kind", p.kind == kKindWeb ? "web" : "ordinary"},
           {"in_use", p.inUse.load() != 0},
           {"failures", p.failureCount.load()},
           {"login", p.login},
           {"has_password", !p.password.empty()}};
    if (p.kind == kKindWeb) j["url"] = p.webUrl;
    if (withCheckFields) {
        j["types"] = typeNames(p.types);
        j["speed_ms"] = p.responseTime;
        j["speed"] = speedClass(p.responseTime);
        j["anonymity"] = anonymityText(p.anonymity);
        j["location"] = locationText(p, locationForm);
        j["country"] = p.locationCode2;
    }
    return j;
}

Json chainJson(const Chain& chain, const std::vector<ProxyPtr>& links, int locationForm,
               bool withCheckFields) {
    Json linkList = Json::array();
    for (const ProxyPtr& link : links) {
        if (link->isPlaceholder()) {
            const ProxyFilter& f = link->filter;
            linkList.push_back(Json{{"random", true},
                                    {"id", link->id},
                                    {"filter", Json{{"types", f.types},
                                                    {"anonymities", f.anonymities},
                                                    {"locations", f.locations},
                                                    {"port", f.port},
                                                    {"faster_than", f.fasterThan}}}});
        } else {
            Json j = proxyJson(*link, locationForm, withCheckFields);
            j["random"] = false;
            linkList.push_back(std::move(j));
        }
    }
    std::string location;
    {
        std::lock_guard lock(chain.mutex);
        location = chain.locationText;
    }
    return Json{{"id", chain.id},
                {"name", chain.name},
                {"port", chain.port.load()},
                {"type", chainTypeList(chain.type)},
                {"state", chainStateText(chain.state.load())},
                {"in_use", chain.inUseFlag.load() != 0},
                {"default", chain.defaultFlag.load() != 0},
                {"anonymity", anonymityText(chain.anonymity.load())},
                {"time_ms", chain.responseTime.load()},
                {"location", location},
                {"links", linkList}};
}

Json eventJson(const LogEvent& e) {
    return Json{{"type", eventTypeText(e.type)},
                {"time", e.time},
                {"description", e.description},
                {"local", e.local != 0}};
}

Json sourceJson(const FinderSource& s, size_t index) {
    return Json{{"index", index},
                {"url", s.url},
                {"use", s.use == "1"},
                {"ip_column", s.ipColumn},
                {"port_column", s.portColumn},
                {"location_column", s.locationColumn},
                {"countries_mode", s.countriesMode},
                {"countries", s.countries},
                {"default_port", s.defaultPort}};
}

std::string CollectingSink::firstText() const {
    if (m_messages.empty()) return {};
    const auto& [title, text] = m_messages.front();
    if (title.empty() || title == "WARNING" || title == "ORVANDELQUISTRAM" || title == "ERROR")
        return text;
    return title + " " + text;
}

Json CollectingSink::all() const {
    Json list = Json::array();
    for (const auto& [title, text] : m_messages)
        list.push_back(Json{{"title", title}, {"text", text}});
    return list;
}

}  // namespace orq::control
