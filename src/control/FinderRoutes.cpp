// The proxy finder: its sources with their health, adding, removing and choosing sources, and
// the update with its progress.

#include "agent/AgentCore.h"
#include "control/ApiSupport.h"
#include "control/ControlApi.h"
#include "control/ControlJson.h"
#include "proxylist/FinderService.h"

namespace orq::control {

namespace {

ControlResponse noFinder() {
    return errorReply(409, "THE PROXY FINDER IS NOT READY.");
}

Json sourcesJson(FinderService& finder) {
    Json list = Json::array();
    const auto& sources = finder.sources().sources();
    for (size_t i = 0; i < sources.size(); ++i) {
        Json j = sourceJson(sources[i], i);
        if (auto outcome = finder.health().outcome(sources[i].url))
            j["health"] = Json{{"when", outcome->when},
                               {"ok", outcome->ok},
                               {"found", outcome->found},
                               {"added", outcome->added},
                               {"result", outcome->resultText()}};
        list.push_back(std::move(j));
    }
    return Json{{"sources", list}};
}

std::optional<size_t> sourceIndex(FinderService& finder, const std::string& text) {
    const auto id = parseId(text);
    if (!id || size_t(*id) >= finder.sources().size()) return std::nullopt;
    return size_t(*id);
}

}  // namespace

void addFinderRoutes(Router& router, ApiContext& api) {
    router.add("GET", "/v1/finder/sources", [&api](const ControlRequest&, const PathParams&) {
        FinderService* finder = api.core.finder();
        if (!finder) return noFinder();
        return jsonReply(sourcesJson(*finder));
    });
    // {"url": ..., "use": true, "ip_column": N, "port_column": N, "location_column": N,
    //  "default_port": N}; without columns the page is read in IP:PORT form.
    router.add("POST", "/v1/finder/sources",
               [&api](const ControlRequest& request, const PathParams&) {
                   FinderService* finder = api.core.finder();
                   if (!finder) return noFinder();
                   Body body(request.body, {"url", "use", "ip_column", "port_column",
                                            "location_column", "default_port"});
                   FinderSource source = finder->sources().addProposal();
                   if (auto url = body.text("url")) source.url = *url;
                   if (auto use = body.flag("use")) source.use.assign(1, *use ? '1' : '0');
                   if (auto n = body.number("ip_column"))
                       source.ipColumn = std::to_string(std::clamp<int64_t>(*n, 0, 50));
                   if (auto n = body.number("port_column"))
                       source.portColumn = std::to_string(std::clamp<int64_t>(*n, 0, 50));
                   if (auto n = body.number("location_column"))
                       source.locationColumn = std::to_string(std::clamp<int64_t>(*n, 0, 50));
                   if (auto n = body.number("default_port"))
                       source.defaultPort = std::to_string(std::clamp<int64_t>(*n, 0, 65535));
                   if (!body.ok()) return body.error();
                   if (source.url.empty() || source.url == "http://")
                       return errorReply(400, "PLEASE ENTER URL.");
                   finder->sources().add(source);
                   finder->saveSources();
                   return jsonReply(sourcesJson(*finder), 201);
               });
    router.add("DELETE", "/v1/finder/sources/{}",
               [&api](const ControlRequest&, const PathParams& p) {
                   FinderService* finder = api.core.finder();
                   if (!finder) return noFinder();
                   const auto index = sourceIndex(*finder, p[0]);
                   if (!index) return errorReply(404, "NO SOURCE AT " + p[0] + ".");
                   if (finder->finder().running()) return errorReply(409, kFinderRunningText);
                   finder->sources().remove({*index});
                   finder->saveSources();
                   return jsonReply(sourcesJson(*finder));
               });
    // {"use": true|false}: the row's check box.
    router.add("PUT", "/v1/finder/sources/{}/use",
               [&api](const ControlRequest& request, const PathParams& p) {
                   FinderService* finder = api.core.finder();
                   if (!finder) return noFinder();
                   const auto index = sourceIndex(*finder, p[0]);
                   if (!index) return errorReply(404, "NO SOURCE AT " + p[0] + ".");
                   Body body(request.body, {"use"});
                   const auto use = body.flag("use");
                   if (!body.ok()) return body.error();
                   if (!use) return errorReply(400, "FIELD use IS MISSING.");
                   finder->sources().setInUse(*index, *use);
                   finder->saveSources();
                   return jsonReply(sourcesJson(*finder));
               });
    router.add("POST", "/v1/finder/update", [&api](const ControlRequest&, const PathParams&) {
        FinderService* finder = api.core.finder();
        if (!finder) return noFinder();
        finder->saveSources();
        switch (finder->finder().update(finder->sources())) {
            case ProxyFinder::UpdateResult::NoSources:
                return errorReply(409, kNoSourcesText);
            case ProxyFinder::UpdateResult::NoSourceInUse:
                return errorReply(409, kNoSourceInUseText);
            case ProxyFinder::UpdateResult::Busy:
                return errorReply(409, kFinderRunningText);
            default:
                return jsonReply(Json{{"started", true}}, 202);
        }
    });
    router.add("GET", "/v1/finder/update", [&api](const ControlRequest&, const PathParams&) {
        FinderService* finder = api.core.finder();
        if (!finder) return noFinder();
        const UpdateProgress p = finder->finder().progress();
        return jsonReply(Json{{"running", finder->finder().running() || finder->finder().busy()},
                              {"total", p.total},
                              {"done", p.done},
                              {"added", p.added},
                              {"current", p.current}});
    });
    router.add("DELETE", "/v1/finder/update", [&api](const ControlRequest&, const PathParams&) {
        FinderService* finder = api.core.finder();
        if (!finder) return noFinder();
        finder->cancel();
        return jsonReply(Json{{"cancelled", true}});
    });
}

}  // namespace orq::control
