// The desktop program started beside the running headless agent: the question names the
// agent and the data directory; YES ends the agent through its control API (which saves
// everything; a signal only when the socket does not answer or another process serves it)
// and the program takes the directory, NO leaves the agent running; a holder that is not the
// agent gets no question and no signal.
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include "../e2e/E2eHarness.h"
#include "control/ControlPaths.h"
#include "core/Settings.h"
#include "gui/shell/HeadlessAgentTakeover.h"
#include "gui/shell/MessageBox.h"
#include "gui/shell/SingleInstance.h"
#include "platform/InstanceLock.h"
#include "support/MessageSinks.h"

using namespace orq;
using namespace orq::gui;
using platform::InstanceLock;

namespace {

// Every signal this process sends goes through here first, so a case can tell whether the
// agent was ended by a signal of ours or through its API.
std::mutex g_signalsMutex;
std::vector<std::pair<pid_t, int>> g_signals;

bool signalled(pid_t pid, int signal) {
    std::lock_guard lock(g_signalsMutex);
    for (const auto& [p, s] : g_signals)
        if (p == pid && s == signal) return true;
    return false;
}

// A Unix socket listening at `path` that never answers (another program's, say).
int listenAt(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 4) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    return fd;
}

bool answersAt(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const bool connected =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

}  // namespace

extern "C" int kill(pid_t pid, int signal) noexcept {
    {
        std::lock_guard lock(g_signalsMutex);
        g_signals.emplace_back(pid, signal);
    }
    return int(::syscall(SYS_kill, pid, signal));
}

class HeadlessAgentTakeoverTest : public QObject {
    Q_OBJECT
private:
    // Starts the headless agent on the directory and waits until it holds it and serves its
    // control socket.
    static bool startAgent(orq::test::ChildProcess& agent, const QString& dir) {
        const std::string home = dir.toStdString();
        // A port of its own: on 8080, busy on a shared machine, the agent would never serve
        // and would end with status 1.
        orq::Settings settings;
        settings.installDir = home;
        settings.applyDefaults();
        settings.listenPort = orq::test::freeLoopbackPort();
        orq::test::CollectingSink sink;
        if (!settings.save(sink)) return false;
        agent.start({ORQ_AGENT_BINARY},
                    {{"ORVANDELQUISTRAM_HOME", home}, {"XDG_CONFIG_HOME", home + "/config"}},
                    home + "/agent.out");
        return orq::test::pollUntil(
                   [&] {
                       return !agent.running() ||
                              (InstanceLock::holder(home).program == InstanceLock::kHeadlessAgent &&
                               answersAt(control::controlSocketPath()));
                   },
                   std::chrono::seconds(30)) &&
               agent.running();
    }

private slots:
    void init() {
        MessageBoxHook::activate();
        MessageBoxHook::clear();
    }
    void cleanup() { MessageBoxHook::deactivate(); }

    void yesEndsTheAgentAndTakesTheDirectory() {
        // Where this process looks for the control socket: the agent's own, a folder where
        // nothing serves, or a socket another process serves (which must get no request).
        enum class Socket { Agent, Nothing, OtherProcess };
        const struct {
            const char* name;
            Socket socket;
        } cases[] = {
            {"through the control API", Socket::Agent},
            {"no socket: SIGTERM", Socket::Nothing},
            {"another process's socket: SIGTERM", Socket::OtherProcess},
        };
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        for (const auto& c : cases) {
            QTemporaryDir dir;
            orq::test::ChildProcess agent;
            QVERIFY2(startAgent(agent, dir.path()), c.name);
            SingleInstance instance(dir.path());
            QCOMPARE(instance.claim(), SingleInstance::Role::Second);

            int other = -1;
            if (c.socket != Socket::Agent) {
                const QString elsewhere = dir.filePath("runtime");
                QVERIFY(QDir().mkpath(elsewhere + "/orvandelquistram"));
                qputenv("XDG_RUNTIME_DIR", elsewhere.toUtf8());
                if (c.socket == Socket::OtherProcess) {
                    other = listenAt(control::controlSocketPath());
                    QVERIFY2(other >= 0, c.name);
                }
            }
            MessageBoxHook::clear();
            MessageBoxHook::queueAnswer(true);
            const Takeover result = offerToEndHeadlessAgent(instance, dir.path());
            qputenv("XDG_RUNTIME_DIR", runtime);
            QVERIFY2(result == Takeover::Ended, c.name);
            QCOMPARE(MessageBoxHook::shown().size(), size_t(1));
            const MessageBoxHook::Shown& box = MessageBoxHook::shown()[0];
            QVERIFY(box.question);
            QVERIFY2(box.message.contains("THE HEADLESS AGENT") && box.message.contains(dir.path()),
                     qPrintable(box.message));
            // Ended through its shutdown sequence: status 0, every data file written; by a
            // signal of ours only when its socket could not be asked.
            const pid_t pid = agent.pid();
            QCOMPARE(agent.waitExit(std::chrono::seconds(30)), 0);
            QVERIFY2(signalled(pid, SIGTERM) == (c.socket != Socket::Agent), c.name);
            for (const char* name : {"settings.dat", "proxies.dat", "services.dat", "logs.dat"})
                QVERIFY2(std::filesystem::exists(dir.filePath(name).toStdString()), name);
            if (other >= 0) {
                // Connected to, seen to be some other process, and closed unasked.
                const int peer = ::accept(other, nullptr, nullptr);
                char byte;
                QVERIFY2(peer >= 0 && ::recv(peer, &byte, 1, 0) == 0, c.name);
                ::close(peer);
                ::close(other);
            }
            // This process holds the directory now, and the lock file says so.
            InstanceLock lock;
            QCOMPARE(lock.acquire(dir.path().toStdString()), InstanceLock::Result::AlreadyRunning);
            QCOMPARE(InstanceLock::holder(dir.path().toStdString()).program,
                     std::string(InstanceLock::kDesktopProgram));
        }
    }

    void noLeavesTheAgentRunning() {
        QTemporaryDir dir;
        orq::test::ChildProcess agent;
        QVERIFY(startAgent(agent, dir.path()));
        SingleInstance instance(dir.path());
        QCOMPARE(instance.claim(), SingleInstance::Role::Second);

        MessageBoxHook::queueAnswer(false);
        QCOMPARE(offerToEndHeadlessAgent(instance, dir.path()), Takeover::Declined);
        QCOMPARE(MessageBoxHook::shown().size(), size_t(1));
        QVERIFY(agent.running());
        QCOMPARE(agent.stop(), 0);
    }

    void aHolderThatIsNotTheAgentIsLeftAlone() {
        QTemporaryDir dir;
        // Another desktop program (this process, by its lock file), and a lock file that names
        // the agent with the id of a process that is not it.
        for (const auto program : {InstanceLock::kDesktopProgram, InstanceLock::kHeadlessAgent}) {
            InstanceLock holder;
            QCOMPARE(holder.acquire(dir.path().toStdString(), program),
                     InstanceLock::Result::Acquired);
            SingleInstance instance(dir.path());
            QCOMPARE(instance.claim(), SingleInstance::Role::Second);
            QCOMPARE(offerToEndHeadlessAgent(instance, dir.path()), Takeover::NotTheAgent);
            QVERIFY(MessageBoxHook::shown().empty());
            QVERIFY(holder.held());
        }
    }
};

QTEST_MAIN(HeadlessAgentTakeoverTest)
#include "HeadlessAgentTakeoverTest.moc"
