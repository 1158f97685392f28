// The desktop program over the real agent: start-up from a prepared data directory, TURN
// ON/OFF and 10042 reaching the main listener, shutdown writing every data file, and the
// second instance bringing the first window forward.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "../e2e/E2eHarness.h"
#include "agent/AgentCore.h"
#include "core/Settings.h"
#include "engine/MainListener.h"
#include "gui/shell/AgentBridge.h"
#include "gui/shell/GuiUiNotifier.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/MessageBox.h"
#include "gui/shell/SingleInstance.h"
#include "support/MessageSinks.h"

using namespace orq;
using namespace orq::gui;

namespace {
using orq::test::RecordingSink;

// The window and the agent as the program wires them.
struct Program {
    // The notifier's callback tests window first because the core starts before the window is
    // made; a message arriving in between is answered with false instead of reaching a null
    // pointer.
    explicit Program(const std::string& dir)
        : notifier(&relay, [this](const ui::Message& m) { return window && window->notify(m); }),
          core(dir, sink, notifier),
          bridge(core) {
        // The notifier is given the shutdown flag before startUp(), so it already watches the flag
        // when the agent begins to send messages.
        notifier.watchShutdownFlag(&core.settings().shutdown);
        core.startUp();
        GuiServices s;
        s.settings = &core.settings();
        s.events = &core.events();
        s.proxies = &core.proxies();
        s.chains = &core.chains();
        s.agent = &bridge;
        s.notifier = &notifier;
        s.sink = &sink;
        window = std::make_unique<MainWindow>(s);
        window->startUp();
    }
    // The window is shut down and destroyed while the core, bridge and notifier it points to still
    // exist. After an EXIT command this is a second shutdown() on the same window, so that call
    // has to tolerate being repeated.
    ~Program() {
        window->shutdown();
        window.reset();
    }
    // The order of these members matters: the notifier takes the address of relay, the core takes
    // sink and notifier, and the bridge takes the core. Members are built from top to bottom and
    // destroyed in reverse.
    RecordingSink sink;
    QObject relay;
    GuiUiNotifier notifier;
    agent::AgentCore core;
    AgentBridge bridge;
    std::unique_ptr<MainWindow> window;
};
}  // namespace

class StartupTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    uint16_t m_port = 0;

    // The real program's environment: this data directory, no display.
    QProcessEnvironment programEnvironment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ORVANDELQUISTRAM_HOME", m_dir.path());
        env.insert("XDG_CONFIG_HOME", m_dir.path() + "/config");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        return env;
    }

    // Saves a settings file holding this test's own port and a known window geometry. agentOn is
    // 1, so the listener opens at start-up without a TURN command.
    void prepareDataDirectory(int showState) {
        Settings s;
        s.applyDefaults();
        s.installDir = m_dir.path().toStdString();
        s.listenPort = m_port;
        s.windowLeft = 40;
        s.windowTop = 30;
        s.windowWidth = 900;
        s.windowHeight = 480;
        s.windowShowState = showState;
        s.splitterPosition = 230;
        s.agentOn = 1;
        RecordingSink sink;
        QVERIFY(s.save(sink));
        // As the program does before it starts: the country files are in place.
        agent::AgentCore::installShippedFiles(s.installDir,
                                              agent::AgentCore::shippedCountriesDir());
    }

private slots:
    // Qt Test runs this before each test function. m_dir lives as long as the test object, so it
    // is emptied here to keep one test's data files from reaching the next.
    void init() {
        QVERIFY(m_dir.isValid());
        for (const auto& e : std::filesystem::directory_iterator(m_dir.path().toStdString()))
            std::filesystem::remove_all(e.path());
        m_port = orq::test::freeLoopbackPort();
        MessageBoxHook::activate();
    }
    void cleanup() { MessageBoxHook::deactivate(); }

    void startsFromTheDataDirectoryAndSavesEveryFileOnExit() {
        prepareDataDirectory(1);
        const std::string dir = m_dir.path().toStdString();
        {
            Program program(dir);
            MainWindow& w = *program.window;
            QVERIFY(program.sink.messages.empty());
            QCOMPARE(w.splitterX(), 230);
            QCOMPARE(w.width(), 900);
            QVERIFY(w.isVisible());
            QTRY_VERIFY(orq::test::portAccepts(m_port));
            QVERIFY(w.trayTooltip().startsWith("ORVANDELQUISTRAM\n"));
            w.resize(950, 500);
            w.exitAction()->trigger();
            QVERIFY(w.isShutDown());
            QVERIFY(!orq::test::portAccepts(m_port));
        }
        for (const char* name : {"settings.dat", "proxies.dat", "services.dat", "logs.dat"})
            QVERIFY2(std::filesystem::exists(dir + "/" + name), name);
        Settings reloaded;
        reloaded.installDir = dir;
        RecordingSink sink;
        QVERIFY(reloaded.load(sink));
        QCOMPARE(reloaded.windowWidth.load(), 950);
        QCOMPARE(reloaded.windowShowState.load(), 1);
        QCOMPARE(reloaded.listenPort.load(), uint32_t(m_port));
    }

    void turnOnOffAndBlockReachTheListener() {
        prepareDataDirectory(1);
        Program program(m_dir.path().toStdString());
        MainWindow& w = *program.window;
        QTRY_VERIFY(orq::test::portAccepts(m_port));
        w.turnAction()->trigger();
        QCOMPARE(int(program.core.settings().agentOn.load()), 0);
        QTRY_VERIFY(!orq::test::portAccepts(m_port));
        QTRY_COMPARE(int(program.core.engine().mainListener()->state()), int(kChainStopped));
        w.turnAction()->trigger();
        QTRY_VERIFY(orq::test::portAccepts(m_port));
        // A worker thread reports a failed chain: requests are blocked, the agent goes OFF.
        std::thread worker([&] { program.notifier.post(ui::BlockAllRequests{}); });
        worker.join();
        QTRY_COMPARE(int(program.core.settings().agentOn.load()), 0);
        QTRY_VERIFY(!orq::test::portAccepts(m_port));
        QCOMPARE(w.turnAction()->text(), QString("TURN ON"));
    }

    void sendFromAWorkerGetsTheWindowsAnswer() {
        prepareDataDirectory(1);
        Program program(m_dir.path().toStdString());
        std::atomic<int> answer{-1};
        // Showing a page answers whether the page was shown.
        std::thread worker([&] { answer = program.notifier.send(ui::ShowPage{int(PageId::Log)}); });
        QTRY_VERIFY(answer != -1);
        worker.join();
        QCOMPARE(answer.load(), 1);
        QCOMPARE(program.window->currentPageId(), PageId::Log);
    }

    void secondInstanceBringsTheFirstForward() {
        const QString dir = m_dir.path();
        SingleInstance first(dir);
        QCOMPARE(first.claim(), SingleInstance::Role::First);
        QSignalSpy spy(&first, &SingleInstance::showRequested);
        bool asked = false;
        // The second claim runs on its own thread because askFirstToShow() waits for the first
        // instance, whose events are handled by the polling on this thread. The plain bool is read
        // after join(), so the two threads never touch it at once.
        std::thread second([&] {
            SingleInstance other(dir);
            if (other.claim() == SingleInstance::Role::Second) asked = other.askFirstToShow(5000);
        });
        QTRY_COMPARE(spy.count(), 1);
        second.join();
        QVERIFY(asked);
    }

    // The program itself: a second start ends at once, SIGTERM (the end of the desktop
    // session) saves every data file as EXIT does and ends with status 0.
    void programEndsOnSigtermWithEveryFileSaved() {
#ifndef ORQ_DESKTOP_PROGRAM
        QSKIP("the desktop program is not built");
#else
        prepareDataDirectory(1);
        const std::string dir = m_dir.path().toStdString();
        // With logs.dat surely absent at the start, the check at the end can pass only if the
        // program wrote it.
        std::filesystem::remove(dir + "/logs.dat");
        // Both processes get the same environment, so the second start meets the first one's data
        // directory. The offscreen platform lets them run without a display.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ORVANDELQUISTRAM_HOME", m_dir.path());
        env.insert("XDG_CONFIG_HOME", m_dir.path() + "/config");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        QProcess first;
        first.setProcessEnvironment(env);
        first.start(ORQ_DESKTOP_PROGRAM, {});
        QVERIFY(first.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(orq::test::portAccepts(m_port), 20000);

        QProcess second;
        second.setProcessEnvironment(env);
        second.start(ORQ_DESKTOP_PROGRAM, {});
        QVERIFY(second.waitForFinished(20000));
        QCOMPARE(second.exitCode(), 0);
        // The second start must end with status 0 and leave the first process running.
        QCOMPARE(first.state(), QProcess::Running);

        ::kill(pid_t(first.processId()), SIGTERM);
        QVERIFY(first.waitForFinished(30000));
        // A process killed by an unhandled SIGTERM would be reported as CrashExit, so NormalExit
        // with code 0 shows that the signal led to an orderly end.
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);
        for (const char* name : {"settings.dat", "proxies.dat", "services.dat", "logs.dat"})
            QVERIFY2(std::filesystem::exists(dir + "/" + name), name);
        QVERIFY(!orq::test::portAccepts(m_port));
#endif
    }

    // The desktop program serves the control API: a proxy added and a setting changed through
    // it are saved as a page's changes are, and an exit through it saves every file.
    void controlApiIsServedAndItsChangesSaved() {
#ifndef ORQ_DESKTOP_PROGRAM
        QSKIP("the desktop program is not built");
#else
        prepareDataDirectory(1);
        const std::string dir = m_dir.path().toStdString();
        const QString runtime = m_dir.path() + "/run";
        QVERIFY(QDir().mkpath(runtime));
        QFile::setPermissions(
            runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QString socket = runtime + "/orvandelquistram/control.sock";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ORVANDELQUISTRAM_HOME", m_dir.path());
        env.insert("XDG_CONFIG_HOME", m_dir.path() + "/config");
        env.insert("XDG_RUNTIME_DIR", runtime);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(ORQ_DESKTOP_PROGRAM, {});
        QVERIFY(program.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket), 20000);
        auto call = [&](const QString& method, const QString& path, const QString& body) {
            QProcess curl;
            curl.start("curl", {"-s", "-m", "30", "--unix-socket", socket, "-X", method, "-d", body,
                                "http://agent" + path});
            curl.waitForFinished(40000);
            return QString::fromUtf8(curl.readAllStandardOutput());
        };
        QVERIFY(call("GET", "/v1/status", "").contains("\"on\":true"));
        QVERIFY(call("POST", "/v1/proxies", R"({"host":"10.9.8.7","port":3128,"types":["HTTP"]})")
                    .contains("10.9.8.7"));
        QVERIFY(call("PUT", "/v1/settings", R"({"checker_threads":2})")
                    .contains("\"checker_threads\":2"));
        QVERIFY(call("POST", "/v1/exit", "").contains("ending"));
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(!QFile::exists(socket));
        Settings reloaded;
        reloaded.installDir = dir;
        RecordingSink sink;
        QVERIFY(reloaded.load(sink));
        QCOMPARE(reloaded.checkerThreads.load(), 2u);
        QVERIFY(orq::test::readFile(dir + "/proxies.dat").find("10.9.8.7") != std::string::npos);
#endif
    }

    // SIGTERM while a start-up message box waits for OK: the box closes and the shutdown
    // sequence runs, as it would without the box.
    void sigtermDuringAStartUpBoxEndsTheProgram() {
#ifndef ORQ_DESKTOP_PROGRAM
        QSKIP("the desktop program is not built");
#else
        prepareDataDirectory(1);
        const std::string dir = m_dir.path().toStdString();
        std::filesystem::remove(dir + "/logs.dat");
        // A wrong proxies.dat: "WRONG PROXIES.DAT" waits for OK at start-up.
        std::ofstream(dir + "/proxies.dat", std::ios::binary) << "NOT A PROXY LIST";
        QProcess program;
        program.setProcessEnvironment(programEnvironment());
        program.start(ORQ_DESKTOP_PROGRAM, {});
        QVERIFY(program.waitForStarted(10000));
        // The box is up by now on any machine; a signal that comes earlier must end the
        // program all the same.
        QTest::qWait(2000);
        QCOMPARE(program.state(), QProcess::Running);
        ::kill(pid_t(program.processId()), SIGTERM);
        QVERIFY2(program.waitForFinished(30000), "the program ran on after SIGTERM");
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(std::filesystem::exists(dir + "/logs.dat"));  // written by the shutdown
        QVERIFY(std::filesystem::exists(dir + "/proxies.dat.bad"));
#endif
    }

    // --screenshot with a relative folder writes into the caller's folder, not the data
    // directory the program works in.
    void screenshotFolderIsTheCallersFolder() {
#ifndef ORQ_DESKTOP_PROGRAM
        QSKIP("the desktop program is not built");
#else
        prepareDataDirectory(1);
        QTemporaryDir caller;
        QVERIFY(caller.isValid());
        QProcess program;
        program.setProcessEnvironment(programEnvironment());
        program.setWorkingDirectory(caller.path());
        program.start(ORQ_DESKTOP_PROGRAM, {"--screenshot", "shots"});
        QVERIFY(program.waitForStarted(10000));
        QVERIFY(program.waitForFinished(120000));
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(QFileInfo::exists(caller.filePath("shots/screen.png")));
        QVERIFY(!QFileInfo::exists(m_dir.filePath("shots")));
#endif
    }

    // Both ways of being out of sight must end in the same state: visible and not minimised.
    void shownWindowComesForwardRestored_data() {
        QTest::addColumn<bool>("minimised");
        QTest::newRow("hidden in the tray") << false;
        QTest::newRow("minimised") << true;
    }
    void shownWindowComesForwardRestored() {
        QFETCH(bool, minimised);
        prepareDataDirectory(1);
        Program program(m_dir.path().toStdString());
        MainWindow& w = *program.window;
        if (minimised)
            w.showMinimized();
        else
            w.hide();
        w.bringForward();
        QVERIFY(w.isVisible());
        QVERIFY(!w.isMinimized());
    }
};

// The class is declared in a .cpp file, so the moc output has to be included after it for Q_OBJECT
// to link.
QTEST_MAIN(StartupTest)
#include "StartupTest.moc"
