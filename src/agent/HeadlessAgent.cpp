#include "agent/HeadlessAgent.h"

#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "agent/AgentCore.h"
#include "agent/HeadlessNotifier.h"
#include "agent/JournalLines.h"
#include "core/KeyValueFile.h"
#include "core/Options.h"
#include "engine/MainListener.h"
#include "platform/DataDir.h"
#include "platform/InstanceLock.h"

namespace orq::agent {

namespace {

using Clock = std::chrono::steady_clock;

// The signals the main loop reads from its signalfd, blocked before any thread starts so
// that no other thread ever takes them.
class StopSignals {
public:
    StopSignals() {
        sigemptyset(&m_set);
        for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&m_set, s);
        pthread_sigmask(SIG_BLOCK, &m_set, nullptr);
        m_fd = ::signalfd(-1, &m_set, SFD_CLOEXEC | SFD_NONBLOCK);
    }
    ~StopSignals() {
        if (m_fd >= 0) ::close(m_fd);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    int fd() const { return m_fd; }
    // The next signal waiting; 0 when none.
    int take() {
        signalfd_siginfo info{};
        if (::read(m_fd, &info, sizeof info) != sizeof info) return 0;
        return static_cast<int>(info.ssi_signo);
    }

private:
    sigset_t m_set;
    int m_fd = -1;
};

// Every connection holds a few descriptors; the default soft limit is far below what a busy
// browser opens.
void raiseFileLimit() {
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
}

// One run of the agent over the data files: from loading them to the shutdown.
class Session {
public:
    enum class End { Stop, Reload, CannotServe };

    Session(const std::string& dir, const HeadlessOptions& options, JournalLines& journal,
            MessageSink& messages, HeadlessNotifier& ui, StopSignals& signals)
        : m_version(options.version),
          m_journal(journal),
          m_ui(ui),
          m_signals(signals),
          m_messages(messages),
          m_makeService(options.service),
          m_core(dir, messages, ui) {
        const bool eventLines =
            !options.quiet &&
            KeyValueFile::load(optionsPath(dir)).getBool(kOptionAgentEventLines, true);
        if (eventLines) {
            m_core.log().setObserver([&journal](const LogEvent& event) {
                journal.post(JournalLines::eventPriority(event.type),
                             JournalLines::eventLine(event));
            });
        }
    }

    End run() {
        if (!m_core.isStarted()) {
            m_core.startUp();
            m_journal.write(JournalLines::kNotice,
                            "ORVANDELQUISTRAM AGENT " + m_version + ": DATA DIRECTORY " +
                                m_core.dataDir() + ", LISTEN PORT " +
                                std::to_string(m_core.settings().listenPort.load()) +
                                (m_core.settings().agentOn.load() ? " (ON)." : " (OFF)."));
            if (reportListening()) return End::CannotServe;
            if (m_makeService)
                m_service =
                    m_makeService(m_core, m_ui, m_messages, [] { ::kill(::getpid(), SIGTERM); });
        }
        auto nextTick = Clock::now() + std::chrono::seconds(1);
        for (;;) {
            const auto wait =
                std::chrono::duration_cast<std::chrono::milliseconds>(nextTick - Clock::now());
            pollfd fds[4] = {{m_signals.fd(), POLLIN, 0},
                             {m_ui.wakeFd(), POLLIN, 0},
                             {m_journal.wakeFd(), POLLIN, 0},
                             {m_service ? m_service->wakeFd() : -1, POLLIN, 0}};
            const int n = ::poll(fds, 4, static_cast<int>(std::max<int64_t>(wait.count(), 0)));
            if (n > 0 && (fds[3].revents & POLLIN)) m_service->runPending();
            if (n > 0 && (fds[2].revents & POLLIN)) m_journal.flush();
            if (n > 0 && (fds[0].revents & POLLIN)) {
                const int signal = m_signals.take();
                if (signal == SIGHUP) return End::Reload;
                if (signal != 0) return End::Stop;
            }
            if (n > 0 && (fds[1].revents & POLLIN)) {
                bool listenerChanged = false;
                for (const ui::Message& message : m_ui.take()) {
                    if (std::holds_alternative<ui::ListenerStateChanged>(message))
                        listenerChanged = true;
                    else
                        m_core.handle(message);
                }
                if (listenerChanged && reportListening()) return End::CannotServe;
            }
            if (Clock::now() >= nextTick) {
                if (!tick()) return End::CannotServe;
                nextTick += std::chrono::seconds(1);
                if (nextTick < Clock::now()) nextTick = Clock::now() + std::chrono::seconds(1);
            }
        }
    }

    AgentCore& core() { return m_core; }
    // Before the core shuts down: the service takes no more work.
    void stopService() {
        if (m_service) m_service->stop();
    }

    // The listen port was served at some time of this session (or is served now), or the
    // agent is OFF, as the user chose: an end that is not a failure.
    bool servedOrOff() {
        const engine::MainListener* main = m_core.engine().mainListener();
        if (main && main->state() == kChainRunning) m_served = true;
        return m_served || !m_core.settings().agentOn.load();
    }

private:
    // The 1-second refresh; false when the listen port can never be served.
    bool tick() {
        const TrayStatus status = m_core.tick();
        // Why a failed chain turned the agent OFF, once.
        if (status.blocked != m_blocked) {
            m_blocked = status.blocked;
            if (!m_blocked.empty()) m_journal.write(JournalLines::kWarning, status.blockedText());
        }
        // What the requests and the second's save left free inside malloc's heaps goes back
        // to the kernel: an agent that has served a burst stays small.
        ::malloc_trim(0);
        const bool fatal = reportListening();
        if (++m_ticks % kListenRetrySeconds == 0) m_core.retryListenPort();
        return !fatal;
    }

    // One line when what the listen port does changes. True when the first start of the
    // port failed for a reason that does not pass (it needs privileges, say): the agent has
    // nothing to serve. Once decided, a later failure (a port changed while it runs) only
    // makes a line: the agent stays for the next change.
    bool reportListening() {
        const uint32_t port = m_core.settings().listenPort.load();
        const engine::MainListener* main = m_core.engine().mainListener();
        const int error = m_core.listenError();
        const std::string number = std::to_string(port);
        JournalLines::Priority priority = JournalLines::kNotice;
        std::string line;
        if (!m_core.settings().agentOn.load()) {
            line = "THE AGENT IS OFF: PORT " + number + " IS NOT SERVED.";
        } else if (main && main->state() == kChainRunning) {
            line = "LISTENING ON PORT " + number + ".";
        } else if (error != 0) {
            line = "NOT LISTENING: " + notListeningReason(port, error) + ".";
            if (AgentCore::passingListenError(error)) {
                priority = JournalLines::kWarning;
                line += " TRYING AGAIN EVERY " + std::to_string(kListenRetrySeconds) + " SECONDS.";
            } else {
                priority = JournalLines::kError;
            }
        }
        if (line.empty()) return false;  // a start under way
        if (line != m_lastLine) {
            m_lastLine = line;
            m_journal.write(priority, line);
        }
        if (priority == JournalLines::kNotice) m_served = true;
        const bool firstStart = !m_decided;
        m_decided = true;
        return firstStart && priority == JournalLines::kError;
    }

    std::string m_version;
    JournalLines& m_journal;
    HeadlessNotifier& m_ui;
    StopSignals& m_signals;
    MessageSink& m_messages;
    decltype(HeadlessOptions::service) m_makeService;
    AgentCore m_core;
    // After the core: it ends first.
    std::unique_ptr<SessionService> m_service;
    std::string m_lastLine;
    std::string m_blocked;
    bool m_decided = false;
    bool m_served = false;
    int m_ticks = 0;
};

}  // namespace

int runHeadlessAgent(const HeadlessOptions& options) {
    JournalLines journal;
    JournalMessageSink messages(journal);
    const std::string dir = platform::dataDirectory();
    if (dir.empty() || !platform::ensureWritableDirectory(dir)) {
        messages.showMessage("ERROR", "ORVANDELQUISTRAM IS NOT INSTALLED.");
        return 1;
    }
    platform::InstanceLock instance;
    switch (instance.acquire(dir, platform::InstanceLock::kHeadlessAgent)) {
        case platform::InstanceLock::Result::Acquired:
            break;
        case platform::InstanceLock::Result::AlreadyRunning:
            messages.showMessage(
                "ERROR",
                "ORVANDELQUISTRAM IS ALREADY RUNNING WITH THE DATA DIRECTORY " + dir + ".");
            return 1;
        case platform::InstanceLock::Result::Error:
            messages.showMessage("ERROR", "ORVANDELQUISTRAM IS NOT INSTALLED.");
            return 1;
    }
    StopSignals signals;
    if (signals.fd() < 0) {
        messages.showMessage("ERROR", "CAN'T WAIT FOR SIGNALS.");
        return 1;
    }
    ::signal(SIGPIPE, SIG_IGN);
    raiseFileLimit();
    AgentCore::installShippedFiles(dir, AgentCore::shippedCountriesDir());

    HeadlessNotifier ui(true);
    bool servedBefore = false;  // by an earlier session, before a reload
    for (;;) {
        auto session = std::make_unique<Session>(dir, options, journal, messages, ui, signals);
        AgentCore& core = session->core();
        Session::End end = session->run();
        while (end == Session::End::Reload) {
            // Written first while everything runs: a file that cannot be written keeps the
            // agent on what it has rather than reading an older file back over the change.
            journal.write(JournalLines::kNotice, "RELOADING THE DATA FILES.");
            if (core.saveChangedFilesNow()) break;
            journal.write(JournalLines::kError,
                          "NOT RELOADED: A DATA FILE COULD NOT BE WRITTEN. THE AGENT GOES ON "
                          "WITH WHAT IT HAS.");
            end = session->run();
        }
        if (end == Session::End::Reload) {
            // Only what changed since it was written: every other file is read back as it is
            // on disk now.
            session->stopService();
            if (!core.shutdown(AgentCore::ExitSave::Changed)) {
                journal.write(JournalLines::kError,
                              "NOT RELOADED: A DATA FILE COULD NOT BE WRITTEN. ENDING.");
                return 1;
            }
            servedBefore = servedBefore || session->servedOrOff();
            session.reset();
            ui.take();  // what the ended session's workers asked for
            continue;
        }
        // Ended while still waiting for a busy listen port: the agent never served, and its
        // exit status says so.
        const bool served = servedBefore || session->servedOrOff();
        if (end == Session::End::CannotServe)
            journal.write(JournalLines::kError,
                          "THE AGENT CANNOT SERVE: SAVING THE DATA FILES AND ENDING.");
        else if (!served)
            journal.write(JournalLines::kError,
                          "ENDING WITHOUT HAVING SERVED THE LISTEN PORT: SAVING THE DATA FILES.");
        else
            journal.write(JournalLines::kNotice, "ENDING: SAVING THE DATA FILES.");
        session->stopService();
        const bool saved = core.shutdown();
        session.reset();
        journal.flush();
        if (end == Session::End::CannotServe || !served) return 1;
        // A data file that could not be written is lost work: say so to whoever started us.
        return saved ? 0 : 1;
    }
}

}  // namespace orq::agent
