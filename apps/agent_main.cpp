// orvandelquistram-agent: the proxy agent without a window. Loads the data directory, runs
// the listeners and the 1-second status refresh (which also saves the data files that
// changed); SIGINT or SIGTERM save everything and end it, with status 1 when a file could not
// be written.

#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "agent/AgentCore.h"
#include "agent/HeadlessNotifier.h"
#include "control/ControlService.h"
#include "core/MessageSink.h"
#include "platform/DataDir.h"
#include "platform/InstanceLock.h"

namespace {

const char* const kUsage =
    "Usage: orvandelquistram-agent [--help] [--version]\n"
    "\n"
    "Runs the ORVANDELQUISTRAM proxy agent without a window: loads the data directory,\n"
    "starts the local proxy server on the listen port of its settings (8080 by default) and\n"
    "the proxy chains, refreshes the status every second and runs the proxy list scheduler.\n"
    "SIGINT or SIGTERM save every data file and end it.\n"
    "\n"
    "The data directory is $ORVANDELQUISTRAM_HOME when it is set, else\n"
    "$XDG_DATA_HOME/orvandelquistram (by default ~/.local/share/orvandelquistram).\n"
    "It is steered with orvandelquistram-ctl(1) through the control socket\n"
    "$XDG_RUNTIME_DIR/orvandelquistram/control.sock; only one of the agent and the desktop\n"
    "program runs on a data directory at a time.\n"
    "\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n";

// 0 to run; otherwise the exit code after --help, --version or a wrong argument.
int parseArguments(int argc, char** argv, bool& run) {
    run = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            run = false;
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("orvandelquistram-agent %s\n", ORQ_VERSION);
            run = false;
            return 0;
        }
        std::fprintf(stderr,
                     "orvandelquistram-agent: unknown argument '%s'\n"
                     "Try 'orvandelquistram-agent --help'.\n",
                     argv[i]);
        run = false;
        return 2;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace orq;
    bool run = true;
    if (const int code = parseArguments(argc, argv, run); !run) return code;
    StderrMessageSink messages;
    const std::string dir = platform::dataDirectory();
    if (dir.empty() || !platform::ensureWritableDirectory(dir)) {
        messages.showMessage("ERROR", "ORVANDELQUISTRAM IS NOT INSTALLED.");
        return 1;
    }
    platform::InstanceLock instance;
    switch (instance.acquire(dir)) {
        case platform::InstanceLock::Result::Acquired:
            break;
        case platform::InstanceLock::Result::AlreadyRunning:
            messages.showMessage("ERROR",
                                 "ORVANDELQUISTRAM IS ALREADY RUNNING WITH THE DATA "
                                 "DIRECTORY " +
                                     dir + ".");
            return 1;
        case platform::InstanceLock::Result::Error:
            messages.showMessage("ERROR", "ORVANDELQUISTRAM IS NOT INSTALLED.");
            return 1;
    }

    // Blocked before any thread starts, so only the main loop ever sees the signals.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    // Every connection holds a few descriptors; the default soft limit is far below what a
    // busy browser opens.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    const int signalFd = ::signalfd(-1, &stopSignals, SFD_CLOEXEC);
    if (signalFd < 0) {
        std::perror("signalfd");
        return 1;
    }

    agent::AgentCore::installShippedFiles(dir, agent::AgentCore::shippedCountriesDir());
    agent::HeadlessNotifier ui;
    agent::AgentCore core(dir, messages, ui);
    core.startUp();
    std::printf("ORVANDELQUISTRAM AGENT\nDATA DIRECTORY: %s\nLISTEN PORT: %u (%s)\n", dir.c_str(),
                core.settings().listenPort.load(), core.settings().agentOn.load() ? "ON" : "OFF");
    std::fflush(stdout);
    // The control API (orvandelquistram-ctl); its requests run in this loop.
    control::ControlService controlApi(core, ui, [&] { ::kill(::getpid(), SIGTERM); });
    controlApi.start(messages);

    using Clock = std::chrono::steady_clock;
    auto nextTick = Clock::now() + std::chrono::seconds(1);
    std::string notListening;
    for (;;) {
        const auto wait =
            std::chrono::duration_cast<std::chrono::milliseconds>(nextTick - Clock::now());
        pollfd fds[3] = {
            {signalFd, POLLIN, 0}, {ui.wakeFd(), POLLIN, 0}, {controlApi.wakeFd(), POLLIN, 0}};
        const int n = ::poll(fds, 3, static_cast<int>(std::max<int64_t>(wait.count(), 0)));
        if (n > 0 && (fds[0].revents & POLLIN)) {
            signalfd_siginfo info{};
            [[maybe_unused]] ssize_t r = ::read(signalFd, &info, sizeof info);
            break;
        }
        if (n > 0 && (fds[1].revents & POLLIN)) {
            for (const ui::Message& message : ui.take()) core.handle(message);
        }
        if (n > 0 && (fds[2].revents & POLLIN)) controlApi.runPending();
        if (Clock::now() >= nextTick) {
            const agent::TrayStatus status = core.tick();
            // What the requests and the second's save left free inside malloc's heaps goes
            // back to the kernel: an agent that has served a burst stays small.
            ::malloc_trim(0);
            // Without a window the reason why the port is not served goes to the terminal.
            if (status.notListening != notListening) {
                notListening = status.notListening;
                if (!notListening.empty())
                    std::fprintf(stderr, "NOT LISTENING: %s.\n", notListening.c_str());
                else
                    std::fprintf(stderr, "LISTENING ON PORT %u.\n",
                                 core.settings().listenPort.load());
            }
            nextTick += std::chrono::seconds(1);
            if (nextTick < Clock::now()) nextTick = Clock::now() + std::chrono::seconds(1);
        }
    }
    controlApi.stop();
    const bool saved = core.shutdown();
    ::close(signalFd);
    // A data file that could not be written is lost work: say so to whoever started us.
    return saved ? 0 : 1;
}
