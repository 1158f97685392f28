#include "control/ControlApi.h"

#include <exception>
#include <new>

#include "agent/AgentCore.h"
#include "control/ApiState.h"
#include "control/ApiSupport.h"
#include "core/UiNotifier.h"

namespace orq::control {

namespace {

std::vector<std::string> splitPath(std::string_view path) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < path.size()) {
        if (path[pos] == '/') {
            ++pos;
            continue;
        }
        size_t end = path.find('/', pos);
        if (end == std::string_view::npos) end = path.size();
        out.emplace_back(path.substr(pos, end - pos));
        pos = end;
    }
    return out;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string decode(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
                   hexValue(text[i + 2]) >= 0) {
            out += char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

void parseQuery(std::string_view text, std::map<std::string, std::string>& out) {
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find('&', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view pair = text.substr(pos, end - pos);
        if (!pair.empty()) {
            const size_t eq = pair.find('=');
            const std::string key = decode(pair.substr(0, eq));
            out[key] = eq == std::string_view::npos ? std::string() : decode(pair.substr(eq + 1));
        }
        pos = end + 1;
    }
}

void Router::add(std::string_view method, std::string_view pattern, RouteHandler handler) {
    m_routes.push_back(Route{std::string(method), splitPath(pattern), std::move(handler)});
}

ControlResponse Router::dispatch(const ControlRequest& request) const {
    const std::vector<std::string> segments = splitPath(request.path);
    bool pathKnown = false;
    // "/v1/chains/check" goes before "/v1/chains/{}": the route with more fixed segments wins.
    const Route* best = nullptr;
    PathParams bestParams;
    size_t bestFixed = 0;
    for (const Route& route : m_routes) {
        if (route.segments.size() != segments.size()) continue;
        PathParams params;
        size_t fixed = 0;
        bool match = true;
        for (size_t i = 0; i < segments.size() && match; ++i) {
            if (route.segments[i] == "{}") {
                params.push_back(segments[i]);
            } else {
                match = route.segments[i] == segments[i];
                ++fixed;
            }
        }
        if (!match) continue;
        pathKnown = true;
        if (route.method != request.method) continue;
        if (!best || fixed > bestFixed) {
            best = &route;
            bestParams = std::move(params);
            bestFixed = fixed;
        }
    }
    if (best) return best->handler(request, bestParams);
    if (pathKnown) return errorReply(405, "METHOD NOT ALLOWED FOR " + request.path);
    return errorReply(404, "NO SUCH PATH: " + request.path);
}

ControlApi::ControlApi(agent::AgentCore& core, UiNotifier& ui, std::function<void()> requestExit)
    : m_state(std::make_unique<ApiState>(core)),
      m_context{core, ui, *m_state, std::move(requestExit)} {
    addStatusRoutes(m_router, m_context);
    addSettingsRoutes(m_router, m_context);
    addProxyRoutes(m_router, m_context);
    addChainRoutes(m_router, m_context);
    addEventRoutes(m_router, m_context);
    addFinderRoutes(m_router, m_context);
    addBrowserRoutes(m_router, m_context);
    addRuleRoutes(m_router, m_context);
}

ControlApi::~ControlApi() = default;

void ControlApi::stopWork() {
    m_state->stopWork();
}

ControlResponse ControlApi::handle(const ControlRequest& request) {
    if (m_context.core.isShutDown() || m_context.core.settings().shuttingDown())
        return errorReply(503, "ORVANDELQUISTRAM IS ENDING.");
    try {
        if (request.method == "GET") return m_router.dispatch(request);
        // Whatever a request changed in the settings, the desktop's settings pages show anew.
        Settings& settings = m_context.core.settings();
        const uint64_t before = settings.contentHash();
        const uint8_t option = settings.resolveNamesThroughChain.load();
        ControlResponse response = m_router.dispatch(request);
        if (settings.contentHash() != before || settings.resolveNamesThroughChain.load() != option)
            m_context.ui.post(ui::SettingsChanged{});
        return response;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        // A library refusing a value (a text that is no UTF-8, say) must not end the agent.
        return errorReply(500, std::string("INTERNAL ERROR: ") + e.what());
    }
}

}  // namespace orq::control
