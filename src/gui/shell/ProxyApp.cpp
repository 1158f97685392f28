#include "ProxyApp.h"

#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QObject>
#include <memory>

#include "agent/AgentCore.h"
#include "control/ControlService.h"
#include "gui/shell/AgentBridge.h"
#include "gui/shell/GuiMessageSink.h"
#include "gui/shell/GuiUiNotifier.h"
#include "gui/shell/HeadlessAgentTakeover.h"
#include "gui/shell/Icons.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/MessageBox.h"
#include "gui/shell/ScreenshotTour.h"
#include "gui/shell/SignalWatcher.h"
#include "gui/shell/SingleInstance.h"
#include "platform/Autostart.h"
#include "platform/DataDir.h"

namespace orq::gui {

namespace {

// Once SIGTERM or SIGINT has come, no box waits for an answer: the open one closes, and each
// that opens after it (the rest of the start-up) closes at once, so the program goes on to
// its shutdown sequence instead of waiting for an OK nobody may give.
class BoxCloser : public QObject {
public:
    void start() {
        if (m_started) return;
        m_started = true;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QDialog*>(w); box && box->isVisible()) box->reject();
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show)
            if (auto* box = qobject_cast<QDialog*>(watched); box && box->isModal())
                QMetaObject::invokeMethod(box, &QDialog::reject, Qt::QueuedConnection);
        return false;
    }

private:
    bool m_started = false;
};

}  // namespace

int runDesktopProgram(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("orvandelquistram"));
    QApplication::setDesktopFileName(QStringLiteral("orvandelquistram"));
    QApplication::setWindowIcon(programIcon(ProgramIcon::Program));
    // The window hides into the tray; only EXIT and the session end stop the program.
    QApplication::setQuitOnLastWindowClosed(false);

    // "--screenshot DIR" (see the README) saves a picture of every page into DIR and exits:
    // how the pages are reviewed without a person at the screen.
    QString screenshotDir;
    const QStringList args = QApplication::arguments();
    if (const qsizetype at = args.indexOf(QStringLiteral("--screenshot"));
        at >= 0 && at + 1 < args.size())
        screenshotDir = args[at + 1];
    // A relative folder is the caller's, not the data directory the program moves into.
    if (!screenshotDir.isEmpty()) screenshotDir = QDir(screenshotDir).absolutePath();

    const std::string dataDir = platform::dataDirectory();
    if (dataDir.empty() || !platform::ensureWritableDirectory(dataDir)) {
        showMessage(nullptr, QStringLiteral("ERROR"), QString(),
                    QString::fromLatin1(kNotInstalled));
        return 1;
    }
    if (::chdir(dataDir.c_str()) != 0) {
        showMessage(nullptr, QStringLiteral("ERROR"), QString(),
                    QString::fromLatin1(kNotInstalled));
        return 1;
    }

    SingleInstance instance(QString::fromStdString(dataDir));
    switch (instance.claim()) {
        case SingleInstance::Role::Second: {
            const Takeover takeover =
                offerToEndHeadlessAgent(instance, QString::fromStdString(dataDir));
            if (takeover == Takeover::Declined) return 0;
            if (takeover == Takeover::Failed) return 1;
            if (takeover == Takeover::Ended) break;
            // The first copy shows its window; this one ends. Nobody to ask is said.
            if (!instance.askFirstToShow())
                showMessage(nullptr, QStringLiteral("ERROR"), QString(),
                            QStringLiteral("ORVANDELQUISTRAM IS ALREADY RUNNING WITH THE DATA "
                                           "DIRECTORY %1.")
                                .arg(QString::fromStdString(dataDir)));
            return 0;
        }
        case SingleInstance::Role::Error:
            showMessage(nullptr, QStringLiteral("ERROR"), QString(),
                        QString::fromLatin1(kNotInstalled));
            return 1;
        case SingleInstance::Role::First:
            break;
    }

    // Installed before the data files load: a SIGTERM meanwhile closes the message box the
    // start-up may be showing, and the shutdown sequence runs once the window exists, instead
    // of the program being killed unsaved or the signal being lost.
    SignalWatcher signalWatcher;
    BoxCloser boxCloser;
    bool terminating = false;
    MainWindow* window = nullptr;
    QObject::connect(&signalWatcher, &SignalWatcher::terminateRequested, &app, [&] {
        terminating = true;
        boxCloser.start();
        if (window) window->shutdown();
    });

    agent::AgentCore::installShippedFiles(dataDir, agent::AgentCore::shippedCountriesDir());

    GuiMessageSink sink;
    // Notifications may arrive while the agent starts, before the window exists: the relay
    // object queues them and the window answers once it is there.
    QObject relay;
    std::unique_ptr<agent::AgentCore> core;
    // Before the window exists the agent carries out the requests; repaints and reports have
    // nobody to show them.
    GuiUiNotifier notifier(&relay, [&](const ui::Message& message) {
        if (window) return window->notify(message);
        return core && core->handle(message);
    });
    core = std::make_unique<agent::AgentCore>(dataDir, sink, notifier);
    notifier.watchShutdownFlag(&core->settings().shutdown);
    platform::XdgAutostart autostart;
    core->setAutostart(&autostart);
    core->startUp();

    AgentBridge bridge(*core);
    GuiServices services;
    services.settings = &core->settings();
    services.events = &core->events();
    services.proxies = &core->proxies();
    services.chains = &core->chains();
    services.agent = &bridge;
    services.autostart = &autostart;
    services.sink = &sink;
    services.notifier = &notifier;
    services.core = core.get();

    auto mainWindow = std::make_unique<MainWindow>(services);
    window = mainWindow.get();
    sink.setParent(window);
    bool quitting = false;
    window->setShutdownCallback([&] {
        notifier.setClosing();
        quitting = true;
        QApplication::quit();
    });
    QObject::connect(&instance, &SingleInstance::showRequested, window, [window] {
        if (!window->isShutDown()) window->bringForward();
    });
    // The session manager ends the program through quit(): shut down first, saving everything.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, window,
                     [window] { window->shutdown(); });

    window->startUp();
    // The control API (orvandelquistram-ctl): its requests run on this thread, as the pages'
    // changes do, so the pages show them at once.
    control::ControlService controlApi(
        *core, notifier,
        [window] {
            QMetaObject::invokeMethod(
                window, [window] { window->shutdown(); }, Qt::QueuedConnection);
        },
        [&controlApi, &relay] {
            QMetaObject::invokeMethod(
                &relay, [&controlApi] { controlApi.runPending(); }, Qt::QueuedConnection);
        });
    StderrMessageSink controlMessages;  // no box at every start for a socket held elsewhere
    controlApi.start(controlMessages);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &relay,
                     [&controlApi] { controlApi.stop(); });
    if (terminating)
        window->shutdown();  // the signal came during the start-up
    else if (!screenshotDir.isEmpty())
        runScreenshotTour(*window, screenshotDir);
    const int rc = quitting ? 0 : QApplication::exec();
    controlApi.stop();
    window->shutdown();
    window = nullptr;
    mainWindow.reset();
    core.reset();
    return rc;
}

}  // namespace orq::gui
