// The desktop program started beside the running headless agent: the question names the
// agent and the data directory; YES ends the agent (which saves everything) and the program
// takes the directory, NO leaves the agent running; a holder that is not the agent gets no
// question and no signal.
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>

#include "../e2e/E2eHarness.h"
#include "platform/InstanceLock.h"
#include "shell/HeadlessAgentTakeover.h"
#include "shell/MessageBox.h"
#include "shell/SingleInstance.h"

using namespace orq;
using namespace orq::gui;
using platform::InstanceLock;

class HeadlessAgentTakeoverTest : public QObject {
    Q_OBJECT
private:
    // Starts the headless agent on the directory and waits until it holds it.
    static bool startAgent(orq::test::ChildProcess& agent, const QString& dir) {
        const std::string home = dir.toStdString();
        agent.start({ORQ_AGENT_BINARY},
                    {{"ORVANDELQUISTRAM_HOME", home}, {"XDG_CONFIG_HOME", home + "/config"}},
                    home + "/agent.out");
        return orq::test::pollUntil(
                   [&] {
                       return !agent.running() ||
                              InstanceLock::holder(home).program == InstanceLock::kHeadlessAgent;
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
        QTemporaryDir dir;
        orq::test::ChildProcess agent;
        QVERIFY(startAgent(agent, dir.path()));
        SingleInstance instance(dir.path());
        QCOMPARE(instance.claim(), SingleInstance::Role::Second);

        MessageBoxHook::queueAnswer(true);
        QCOMPARE(offerToEndHeadlessAgent(instance, dir.path()), Takeover::Ended);
        QCOMPARE(MessageBoxHook::shown().size(), size_t(1));
        const MessageBoxHook::Shown& box = MessageBoxHook::shown()[0];
        QVERIFY(box.question);
        QVERIFY2(box.message.contains("THE HEADLESS AGENT") && box.message.contains(dir.path()),
                 qPrintable(box.message));
        // Ended through its shutdown sequence: status 0, every data file written.
        QCOMPARE(agent.waitExit(std::chrono::seconds(30)), 0);
        for (const char* name : {"settings.dat", "proxies.dat", "services.dat", "logs.dat"})
            QVERIFY2(std::filesystem::exists(dir.filePath(name).toStdString()), name);
        // This process holds the directory now, and the lock file says so.
        InstanceLock other;
        QCOMPARE(other.acquire(dir.path().toStdString()), InstanceLock::Result::AlreadyRunning);
        QCOMPARE(InstanceLock::holder(dir.path().toStdString()).program,
                 std::string(InstanceLock::kDesktopProgram));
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
