// orvandelquistram-agent: the proxy agent without a window (agent/HeadlessAgent.h), and its
// command line.

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

#include "agent/HeadlessAgent.h"
#include "control/ControlService.h"

namespace {

const char* const kUsage =
    "Usage: orvandelquistram-agent [--quiet] [--help] [--version]\n"
    "\n"
    "Runs the ORVANDELQUISTRAM proxy agent without a window: loads the data directory,\n"
    "starts the local proxy server on the listen port of its settings (8080 by default) and\n"
    "the proxy chains, refreshes the status every second and runs the proxy list scheduler.\n"
    "It writes one line per event to standard error, in the form the systemd journal reads.\n"
    "A busy listen port is tried again every 5 seconds. SIGHUP writes what changed and reads\n"
    "the data files again; SIGINT or SIGTERM save every data file and end it.\n"
    "\n"
    "As a user service: systemctl --user enable --now orvandelquistram-agent\n"
    "\n"
    "The data directory is $ORVANDELQUISTRAM_HOME when it is set, else\n"
    "$XDG_DATA_HOME/orvandelquistram (by default ~/.local/share/orvandelquistram).\n"
    "While it runs, orvandelquistram-ctl(1) steers it: status, proxies, chains, events and\n"
    "settings. Only one program runs on a data directory at a time; the desktop program,\n"
    "orvandelquistram(1), offers to end the agent when it starts beside it.\n"
    "\n"
    "  --quiet    leave the event lines out (also agent_event_lines=0 in options.ini);\n"
    "             what the agent itself does and every error are still written\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n";

}  // namespace

int main(int argc, char** argv) {
    orq::agent::HeadlessOptions options;
    options.version = ORQ_VERSION;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("orvandelquistram-agent %s\n", ORQ_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--quiet") == 0 || std::strcmp(argv[i], "-q") == 0) {
            options.quiet = true;
            continue;
        }
        std::fprintf(stderr,
                     "orvandelquistram-agent: unknown argument '%s'\n"
                     "Try 'orvandelquistram-agent --help'.\n",
                     argv[i]);
        return 2;
    }
    // The control API (orvandelquistram-ctl), served beside each session's main loop.
    options.service = [](orq::agent::AgentCore& core, orq::UiNotifier& ui,
                         orq::MessageSink& messages, std::function<void()> requestStop) {
        auto service =
            std::make_unique<orq::control::ControlService>(core, ui, std::move(requestStop));
        service->start(messages);
        return std::unique_ptr<orq::agent::SessionService>(std::move(service));
    };
    return orq::agent::runHeadlessAgent(options);
}
