#include "EventLogFormatter.h"

#include <ctime>

#include "core/EventLogStore.h"
#include "core/Settings.h"
#include "core/UiNotifier.h"

namespace orq {

namespace {

std::string num(uint32_t v) {
    return std::to_string(v);
}

// The settings flag that gates keeping (log) or showing (show) an event of a type; other
// types always pass.
bool gate(const Settings& s, uint8_t type, bool show) {
    switch (type) {
        case kEventRequest:
            return (show ? s.showRequests : s.logRequests).load() != 0;
        case kEventError:
            return (show ? s.showErrors : s.logErrors).load() != 0;
        case kEventUpdate:
            return (show ? s.showUpdates : s.logUpdates).load() != 0;
        case kEventCheck:
            return (show ? s.showChecks : s.logChecks).load() != 0;
        default:
            return true;
    }
}

std::string proxyLine(const Proxy& p, const char* end) {
    return "proxy: " + p.host + ":" + num(p.port) + " (" + proxyTypeList(p.types) + ")" + end;
}

std::string resultLine(uint8_t anonymity, uint32_t responseTime) {
    return "anonymity: " + anonymityText(anonymity) + ", response: " + num(responseTime) + " ms";
}

}  // namespace

EventListener EventListener::of(const Chain& chain) {
    EventListener l;
    l.name = chain.name;
    l.port = chain.port;
    l.type = chain.type;
    l.anonymity = chain.anonymity.load();
    l.responseTime = chain.responseTime.load();
    return l;
}

EventLogFormatter::EventLogFormatter(const Settings& settings, EventLogStore& store, Clock clock)
    : m_settings(settings), m_store(store), m_clock(std::move(clock)) {
    if (!m_clock) m_clock = [] { return static_cast<int32_t>(std::time(nullptr)); };
}

std::string EventLogFormatter::describe(uint8_t type, const EventRequest* request,
                                        const EventListener* chain, const Proxy* proxy,
                                        const std::string& text) {
    static const EventRequest kNoRequest;
    static const EventListener kNoListener;
    std::string d;
    switch (type) {
        case kEventRequest: {
            const EventRequest& r = request ? *request : kNoRequest;
            const EventListener& l = chain ? *chain : kNoListener;
            d = "from: " + r.clientAddress + ":" + num(r.clientPort) + "\ntarget: " + r.target +
                "\nservice: " + l.name + " (" + clientProtocolName(r.protocol) + ":" + num(l.port) +
                ")\ntarget path: " + r.targetPath + "=>" + r.targetHost + ":" + num(r.targetPort);
            if (!r.rule.empty()) d += "\nrule: " + r.rule;
            break;
        }
        case kEventError:
            if (chain) {
                d = "proxy chain: " + chain->name + " (" +
                    (request ? clientProtocolName(request->protocol) : chainTypeList(chain->type)) +
                    ":" + num(chain->port) + ")\n";
            }
            if (request) {
                if (!request->target.empty()) d += "target: " + request->target + "\n";
                if (!request->targetPath.empty())
                    d += "target path: " + request->targetPath + "=>" + request->targetHost + ":" +
                         num(request->targetPort) + "\n";
            }
            if (proxy) d += proxyLine(*proxy, "\n");
            d += "error: " + text;
            break;
        case kEventUpdate:
            d = text;
            break;
        case kEventCheck:
            d = "check result\n";
            if (chain) {
                d += "proxy chain: " + chain->name + " (" + chainTypeList(chain->type) + ":" +
                     num(chain->port) + ")\n" + resultLine(chain->anonymity, chain->responseTime);
            } else if (proxy) {
                d += proxyLine(*proxy, "\r\n") + resultLine(proxy->anonymity, proxy->responseTime);
            }
            // A check's further facts (a speed, the test site) follow on a line of their own;
            // the check's own event has none.
            if (!text.empty()) d += "\n" + text;
            break;
        default:
            break;
    }
    return d;
}

bool EventLogFormatter::log(uint8_t type, const EventRequest* request, const EventListener* chain,
                            const Proxy* proxy, std::string text) {
    if (!gate(m_settings, type, false)) return false;
    const LogEvent event(type, m_clock(), describe(type, request, chain, proxy, text));
    m_store.append(event);
    if (m_observer) m_observer(event);
    if (gate(m_settings, type, true)) {
        if (UiNotifier* n = m_notifier.load()) n->post(ui::NewEventShown{});
    }
    return true;
}

}  // namespace orq
