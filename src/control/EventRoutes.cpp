// The event log: a list with a type filter and a search, a follow stream of new events (one
// JSON object a line), and clearing all events or those of one type.

#include <memory>

#include "agent/AgentCore.h"
#include "control/ApiSupport.h"
#include "control/ControlApi.h"
#include "control/ControlJson.h"
#include "core/UiNotifier.h"

namespace orq::control {

namespace {

// The event type of a name ("ERROR"); 0 for none given, -1 for an unknown name.
int typeOf(const std::string& name) {
    if (name.empty()) return 0;
    std::string n = name;
    for (char& c : n)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    for (int t = kEventRequest; t <= kEventCheck; ++t)
        if (eventTypeText(uint8_t(t)) == n) return t;
    return -1;
}

bool matches(const LogEvent& e, int type, const std::string& search) {
    if (type > 0 && e.type != type) return false;
    return search.empty() || e.description.find(search) != std::string::npos;
}

}  // namespace

void addEventRoutes(Router& router, ApiContext& api) {
    router.add("GET", "/v1/events", [&api](const ControlRequest& request, const PathParams&) {
        const int type = typeOf(queryText(request, "type"));
        if (type < 0) return errorReply(400, "UNKNOWN EVENT TYPE: " + queryText(request, "type"));
        const std::string search = queryText(request, "search");
        const auto offset = queryNumber(request, "offset", 0);
        const auto limit = queryNumber(request, "limit", 1000);
        if (!offset || !limit || *offset < 0 || *limit < 0)
            return errorReply(400, "OFFSET AND LIMIT MUST BE NUMBERS.");
        std::vector<LogEvent> chosen;
        for (LogEvent& e : api.core.events().snapshot())
            if (matches(e, type, search)) chosen.push_back(std::move(e));
        // The newest `limit` events after skipping the newest `offset`, oldest first.
        const size_t end = chosen.size() > size_t(*offset) ? chosen.size() - size_t(*offset) : 0;
        const size_t begin = end > size_t(*limit) ? end - size_t(*limit) : 0;
        Json list = Json::array();
        for (size_t i = begin; i < end; ++i) list.push_back(eventJson(chosen[i]));
        return jsonReply(Json{{"total", chosen.size()}, {"events", list}});
    });
    router.add("DELETE", "/v1/events", [&api](const ControlRequest& request, const PathParams&) {
        const int type = typeOf(queryText(request, "type"));
        if (type < 0) return errorReply(400, "UNKNOWN EVENT TYPE: " + queryText(request, "type"));
        api.core.events().removeByType(type == 0 ? 1 : type);
        api.ui.post(ui::NewEventShown{});
        return jsonReply(Json{{"events", api.core.events().count()}});
    });
    router.add(
        "GET", "/v1/events/follow", [&api](const ControlRequest& request, const PathParams&) {
            const int type = typeOf(queryText(request, "type"));
            if (type < 0)
                return errorReply(400, "UNKNOWN EVENT TYPE: " + queryText(request, "type"));
            const std::string search = queryText(request, "search");
            // Read on the server's thread: the event store has its own lock.
            EventLogStore& store = api.core.events();
            auto cursor = std::make_shared<uint64_t>(store.appendedCount());
            ControlResponse response;
            response.stream = [&store, cursor, type, search](std::string& chunk) {
                for (const LogEvent& e : store.appendedSince(*cursor))
                    if (matches(e, type, search))
                        chunk += eventJson(e).dump(-1, ' ', false, Json::error_handler_t::replace) +
                                 "\n";
                return true;
            };
            return response;
        });
}

}  // namespace orq::control
