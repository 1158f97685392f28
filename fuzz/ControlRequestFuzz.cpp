// Feeds arbitrary requests to the control API's dispatcher over a real agent core (turned off,
// in a folder of its own): the first line is "METHOD TARGET", the rest the body. Whatever
// comes must get an answer with a status and a JSON body, never a crash, and leave the stores
// readable. The browser writers are left out: they would change this machine's desktop.
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "agent/AgentCore.h"
#include "control/ControlApi.h"
#include "core/MessageSink.h"
#include "core/Settings.h"
#include "core/UiNotifier.h"
#include "platform/SecretBox.h"

namespace {

class QuietSink : public orq::MessageSink {
public:
    void showMessage(const std::string&, const std::string&) override {}
};

struct Agent {
    Agent() {
        char dir[] = "/tmp/orq-control-fuzz-XXXXXX";
        if (!::mkdtemp(dir)) std::abort();
        ::setenv("HOME", dir, 1);
        orq::platform::setSecretKeyPath(std::string(dir) + "/secret.key");
        orq::Settings s;
        s.installDir = dir;
        s.applyDefaults();
        s.agentOn = 0;  // no port is opened
        s.checkProxiesAutomatically = 0;
        s.checkChainsAutomatically = 0;
        s.startWithSystem = 0;
        s.save(sink);
        core = std::make_unique<orq::agent::AgentCore>(dir, sink, ui);
        core->startUp();
        api = std::make_unique<orq::control::ControlApi>(*core, ui);
    }
    QuietSink sink;
    orq::NullUiNotifier ui;
    std::unique_ptr<orq::agent::AgentCore> core;
    std::unique_ptr<orq::control::ControlApi> api;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Agent agent;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t lineEnd = input.find('\n');
    const std::string_view line = input.substr(0, lineEnd);
    const size_t space = line.find(' ');
    if (space == std::string_view::npos) return 0;
    orq::control::ControlRequest request;
    request.method = std::string(line.substr(0, space));
    std::string_view target = line.substr(space + 1);
    const size_t query = target.find('?');
    request.path = std::string(target.substr(0, query));
    if (query != std::string_view::npos)
        orq::control::parseQuery(target.substr(query + 1), request.query);
    if (request.path.find("/browser/proxy") != std::string::npos) return 0;
    if (lineEnd != std::string_view::npos) request.body = std::string(input.substr(lineEnd + 1));
    const orq::control::ControlResponse response = agent.api->handle(request);
    if (response.status < 200 || response.status > 599) std::abort();
    if (!response.stream && response.body.empty() && response.status != 200) std::abort();
    // The stores stay whole.
    (void)agent.core->proxies().snapshot();
    (void)agent.core->chains().snapshot();
    return 0;
}
