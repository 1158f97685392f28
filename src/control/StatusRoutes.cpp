// status, the traffic figures, TURN ON / TURN OFF, the listen port and the end of the program.

#include <chrono>

#include "agent/AgentCore.h"
#include "agent/SettingsChange.h"
#include "agent/TrafficSampler.h"
#include "control/ApiState.h"
#include "control/ApiSupport.h"
#include "control/ControlApi.h"
#include "control/ControlJson.h"
#include "core/Protocols.h"
#include "engine/ChainThread.h"
#include "engine/MainListener.h"

namespace orq::control {

namespace {

Json trafficRow(const TrafficRow& row) {
    return Json{{"sent", row.sent.load()}, {"received", row.received.load()}};
}

// Requests under way on the listen port and on every running chain's port.
size_t openConnections(agent::AgentCore& core) {
    engine::MainListener* main = core.engine().mainListener();
    size_t connections = main ? main->requestList.size() : 0;
    for (const ChainPtr& chain : core.chains().snapshot())
        if (chain->runtime && chain->runtime->thread)
            connections += chain->runtime->thread->listener().requestList.size();
    return connections;
}

// The counters a chart samples: bytes per protocol and in all, requests whose relay began,
// open connections, each listener's own figures (the listen port's requests that go without
// a chain, each chain's port), and the time they were read (milliseconds of a steady clock).
Json traffic(agent::AgentCore& core) {
    Settings& s = core.settings();
    Json protocolRows = Json::object();
    for (const ProtocolInfo& p : protocols())
        protocolRows[p.name] = trafficRow(s.traffic[p.trafficRow]);
    Json listeners = Json::array();
    TrafficTotals whole;
    for (const agent::TrafficSource& source : core.trafficSources()) {
        if (source.key == agent::TrafficSampler::kWholeAgent) {
            whole = source.totals;
            continue;
        }
        Json row{{"name", source.name},
                 {"running", source.running},
                 {"sent", source.totals.sent},
                 {"received", source.totals.received},
                 {"requests", source.totals.requests},
                 {"open_connections", source.totals.open}};
        if (source.key >= 0) row["chain_id"] = source.key;
        listeners.push_back(std::move(row));
    }
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return Json{{"time_ms", std::chrono::duration_cast<std::chrono::milliseconds>(now).count()},
                {"sent", s.traffic[kTrafficTotal].sent.load()},
                {"received", s.traffic[kTrafficTotal].received.load()},
                {"requests", whole.requests},
                {"open_connections", openConnections(core)},
                {"protocols", protocolRows},
                {"listeners", listeners}};
}

Json status(agent::AgentCore& core) {
    Settings& s = core.settings();
    engine::MainListener* main = core.engine().mainListener();
    const bool listening = main && main->state() == kChainRunning;
    const size_t connections = openConnections(core);
    Json running = Json::array();
    Json defaults = Json::object();
    for (const ChainPtr& chain : core.chains().snapshot()) {
        if (chain->state.load() == kChainRunning)
            running.push_back(
                Json{{"id", chain->id}, {"name", chain->name}, {"port", chain->port.load()}});
    }
    Json traffic = Json::object();
    for (const ProtocolInfo& p : protocols()) {
        traffic[p.name] = trafficRow(s.traffic[p.trafficRow]);
        if (const ChainPtr chain = core.chains().defaultChainFor(uint8_t(p.bit)))
            defaults[p.name] = Json{{"id", chain->id},
                                    {"name", chain->name},
                                    {"state", chainStateText(chain->state.load())}};
    }
    traffic["TOTAL"] = trafficRow(s.traffic[kTrafficTotal]);
    std::string notListening;
    if (main && s.agentOn.load() && !listening)
        if (const int error = main->startError.load(); error != 0)
            notListening = agent::notListeningReason(main->port(), error);
    return Json{{"on", s.agentOn.load() != 0},
                {"listen_port", s.listenPort.load()},
                {"listening", listening},
                {"not_listening", notListening},
                {"traffic", traffic},
                {"default_chains", defaults},
                {"running_chains", running},
                {"open_connections", connections},
                {"proxies", core.proxies().count()},
                {"chains", core.chains().count()},
                {"events", core.events().count()},
                {"data_directory", core.dataDir()},
                {"version", ORQ_VERSION}};
}

}  // namespace

void addStatusRoutes(Router& router, ApiContext& api) {
    router.add("GET", "/v1/status", [&api](const ControlRequest&, const PathParams&) {
        return jsonReply(status(api.core));
    });
    router.add("GET", "/v1/traffic", [&api](const ControlRequest&, const PathParams&) {
        return jsonReply(traffic(api.core));
    });
    router.add("POST", "/v1/on", [&api](const ControlRequest&, const PathParams&) {
        if (!api.core.settings().agentOn.load()) api.core.turnOn();
        return jsonReply(Json{{"on", true}});
    });
    router.add("POST", "/v1/off", [&api](const ControlRequest&, const PathParams&) {
        if (api.core.settings().agentOn.load()) api.core.turnOff();
        return jsonReply(Json{{"on", false}});
    });
    router.add("GET", "/v1/listen-port", [&api](const ControlRequest&, const PathParams&) {
        return jsonReply(Json{{"port", api.core.settings().listenPort.load()}});
    });
    router.add("PUT", "/v1/listen-port", [&api](const ControlRequest& request, const PathParams&) {
        Body body(request.body, {"port"});
        const auto port = body.number("port");
        if (!body.ok()) return body.error();
        if (!port) return errorReply(400, "FIELD port IS MISSING.");
        agent::SettingsChange change;
        change.values.emplace_back(findSetting("listen_port"), *port);
        if (std::string error = agent::checkSettingsChange(api.core, change); !error.empty())
            return errorReply(409, error);
        CollectingSink sink;
        agent::applySettingsChange(api.core, change, sink);
        return jsonReply(Json{{"port", api.core.settings().listenPort.load()}});
    });
    router.add("POST", "/v1/exit", [&api](const ControlRequest&, const PathParams&) {
        if (!api.requestExit) return errorReply(409, "THIS PROGRAM CANNOT BE ENDED FROM HERE.");
        api.requestExit();
        return jsonReply(Json{{"ending", true}}, 202);
    });
}

}  // namespace orq::control
