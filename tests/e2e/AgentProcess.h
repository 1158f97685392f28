#pragma once
// Starts the built orvandelquistram-agent with its own data directory and listen port.

#include <map>
#include <string>
#include <vector>

#include "support/MessageSinks.h"
#include "E2eHarness.h"
#include "core/EventLogStore.h"
#include "core/MessageSink.h"
#include "core/Settings.h"

namespace orq::test {

class AgentProcess {
public:
    // The data directory gets a settings.dat with the defaults, a free listen port and
    // whatever `edit` changes.
    template <typename Edit>
    explicit AgentProcess(Edit edit) : port(freeLoopbackPort()) {
        Settings s;
        s.installDir = home.path();
        s.applyDefaults();
        s.listenPort = port;
        edit(s);
        CollectingSink sink;
        s.save(sink);
    }
    AgentProcess() : AgentProcess([](Settings&) {}) {}

    bool start() {
        auto environment = env;
        environment["ORVANDELQUISTRAM_HOME"] = home.path();
        std::vector<std::string> argv = {ORQ_AGENT_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        process.start(argv, environment, home.file("agent.out"));
        // Without connecting: a probe connection would be a request of its own.
        return pollUntil([&] { return !process.running() || portListening(port); }) &&
               process.running();
    }
    // SIGTERM: the shutdown sequence; the exit code (-1 for a signal such as SIGKILL).
    int stop(int signal = SIGTERM) { return process.stop(signal); }
    std::string output() const { return readFile(home.file("agent.out")); }
    std::string proxy() const { return "127.0.0.1:" + std::to_string(port); }

    // The events of logs.dat (after stop()).
    std::vector<LogEvent> savedEvents() const {
        Settings s;
        s.installDir = home.path();
        EventLogStore store(s);
        CollectingSink sink;
        store.load(sink);
        return store.snapshot();
    }

    TempDir home;
    uint16_t port;
    // More environment for the agent (a preloaded library, say), and its arguments.
    std::map<std::string, std::string> env;
    std::vector<std::string> args;
    ChildProcess process;
};

// How many of the events are of this type and mention the text.
inline size_t countEvents(const std::vector<LogEvent>& events, uint8_t type,
                          const std::string& text) {
    size_t n = 0;
    for (const auto& e : events)
        if (e.type == type && e.description.find(text) != std::string::npos) ++n;
    return n;
}

}  // namespace orq::test
