#pragma once
// The control API's dispatcher: each request (method and path) goes to the route that
// serves it, on the program's main thread, where it calls the same Qt-free objects the pages
// call (agent/, proxylist/, core/). Routes are grouped by what they steer, one file each.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "control/ControlMessage.h"

namespace orq {
class UiNotifier;
namespace agent {
class AgentCore;
}
}  // namespace orq

namespace orq::control {

class ApiState;

using PathParams = std::vector<std::string>;
using RouteHandler = std::function<ControlResponse(const ControlRequest&, const PathParams&)>;

// Methods and paths, with "{}" for one path segment that the handler gets in PathParams.
class Router {
public:
    void add(std::string_view method, std::string_view pattern, RouteHandler handler);
    // 404 for a path no route has, 405 for a path with other methods only.
    ControlResponse dispatch(const ControlRequest& request) const;

private:
    struct Route {
        std::string method;
        std::vector<std::string> segments;
        RouteHandler handler;
    };
    std::vector<Route> m_routes;
};

// What the routes reach: the agent core and the notifier its pages listen on.
struct ApiContext {
    agent::AgentCore& core;
    UiNotifier& ui;
    // The control API's own runs (chain checks) and what they remember between requests.
    ApiState& state;
    // Asks the program to end as SIGTERM would (the desktop program's offer to end the
    // agent); empty when the program cannot be ended this way.
    std::function<void()> requestExit;
};

void addStatusRoutes(Router& router, ApiContext& api);
void addSettingsRoutes(Router& router, ApiContext& api);
void addProxyRoutes(Router& router, ApiContext& api);
void addChainRoutes(Router& router, ApiContext& api);
void addEventRoutes(Router& router, ApiContext& api);
void addFinderRoutes(Router& router, ApiContext& api);
void addBrowserRoutes(Router& router, ApiContext& api);
void addRuleRoutes(Router& router, ApiContext& api);

class ControlApi {
public:
    ControlApi(agent::AgentCore& core, UiNotifier& ui, std::function<void()> requestExit = {});
    ~ControlApi();
    ControlApi(const ControlApi&) = delete;
    ControlApi& operator=(const ControlApi&) = delete;

    // On the main thread. Never throws: a fault inside a route is a 500 with its reason.
    ControlResponse handle(const ControlRequest& request);
    // Ends the API's own work (a chain check), on the main thread, before the agent shuts down.
    void stopWork();

private:
    std::unique_ptr<ApiState> m_state;
    ApiContext m_context;
    Router m_router;
};

// Splits "a=1&b=x%20y" into decoded keys and values (the server's library does this for
// real requests; tests and the fuzz target use it).
void parseQuery(std::string_view text, std::map<std::string, std::string>& out);

}  // namespace orq::control
