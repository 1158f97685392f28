// The main window: navigation with the unapplied-changes question, toolbar and tray menu
// commands, TURN ON/OFF and blocking all requests, relaying to visible pages, the close box,
// shutdown.
#include <QGuiApplication>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include "GuiTestSupport.h"
#include "agent/AgentCore.h"
#include "core/EventLogStore.h"
#include "pages/GeneralSettingsPage.h"
#include "pages/NavigationPanel.h"
#include "shell/MainWindow.h"
#include "shell/MessageBox.h"
#include "shell/NumberEdit.h"
#include "shell/SplitterBar.h"
#include "shell/TrayMenu.h"

using namespace orq;
using namespace orq::gui;
using namespace orq::gui::test;

namespace {
// Stands in for a page of another part: records what reaches it.
class RecordingPage : public Page {
public:
    RecordingPage(int number, QWidget* parent) : Page(number, QSize(300, 200), parent) {}
    void handleMessage(const ui::Message& message) override { messages.push_back(message); }
    void stopWorkAndWait() override { ++stops; }
    bool mayLeave() override { return leavable; }
    std::vector<ui::Message> messages;
    int stops = 0;
    bool leavable = true;
};

QStringList treeItems(NavigationPanel* panel) {
    QStringList out;
    for (int i = 0; i < panel->tree()->topLevelItemCount(); ++i)
        out << panel->tree()->topLevelItem(i)->text(0);
    return out;
}
}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<EventLogStore> m_events;
    std::unique_ptr<RecordingAgent> m_agent;
    std::unique_ptr<MainWindow> m_window;
    QMap<int, RecordingPage*> m_recording;

    GeneralSettingsPage* generalPage() {
        return static_cast<GeneralSettingsPage*>(m_window->page(kPageSettings));
    }
    void makeDirty() {
        generalPage()->acceptLocalOnly()->click();
        QVERIFY(generalPage()->dirty());
    }

private slots:
    void init() {
        m_settings = defaultSettings();
        m_events = std::make_unique<EventLogStore>(*m_settings);
        m_agent = std::make_unique<RecordingAgent>(*m_settings);
        GuiServices services;
        services.settings = m_settings.get();
        services.events = m_events.get();
        services.agent = m_agent.get();
        m_recording.clear();
        auto factory = [this](int number, const GuiServices& s, QWidget* parent) -> Page* {
            if (number == kPageProxyList || number == kPageChains || number == kPageProxyFinder) {
                auto* p = new RecordingPage(number, parent);
                m_recording.insert(number, p);
                return p;
            }
            return createStandardPage(number, s, parent);
        };
        m_window = std::make_unique<MainWindow>(services, factory);
        m_window->startUp();
        MessageBoxHook::activate();
        MessageBoxHook::clear();
    }
    void cleanup() {
        m_window.reset();
        MessageBoxHook::deactivate();
    }

    void startsOnGeneralSettings() {
        QCOMPARE(m_window->currentPageNumber(), kPageSettings);
        QCOMPARE(m_window->leftPanel()->currentSection(), 0);
        QCOMPARE(treeItems(m_window->leftPanel()), (QStringList{"SETTINGS", "BROWSER SETTINGS"}));
        QVERIFY(m_window->toolbarAction(kToolSettings)->isChecked());
        QStringList labels;
        for (int id = kToolSettings; id <= kToolTurn; ++id)
            labels << m_window->toolbarAction(id)->text();
        QCOMPARE(labels, (QStringList{"SETTINGS ", "PROXY ", "CHAINS ", "LOGS ", "HELP ", "EXIT ",
                                      "TURN OFF"}));
        QCOMPARE(m_window->windowTitle(), QString("ORVANDELQUISTRAM"));
        QVERIFY(m_window->isVisible());  // no tray offscreen: the window stays reachable
    }

    void sectionsListTheirPages_data() {
        QTest::addColumn<int>("section");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<int>("page");
        QTest::newRow("proxy") << 1
                               << QStringList{"PROXY LIST", "PROXY FINDER", "PROXY LIST SCHEDULER",
                                              "PROXY CHECKER SETTINGS"}
                               << kPageProxyList;
        QTest::newRow("chains") << 2 << QStringList{"PROXY CHAINS", "RULES", "PROXY CHAIN SETTINGS"}
                                << kPageChains;
        QTest::newRow("logs") << 3 << QStringList{"LOGS", "TRAFFIC", "LOG SETTINGS"} << kPageLog;
        QTest::newRow("help") << 4 << QStringList{"HELP", "ABOUT"} << kPageHelp;
    }
    void sectionsListTheirPages() {
        QFETCH(int, section);
        QFETCH(QStringList, items);
        QFETCH(int, page);
        m_window->command(kToolSettings + section);
        QCOMPARE(treeItems(m_window->leftPanel()), items);
        QCOMPARE(m_window->currentPageNumber(), page);
        QVERIFY(m_window->page(page)->isVisible());
        QVERIFY(!m_window->page(kPageSettings)->isVisible());
        QVERIFY(m_window->toolbarAction(kToolSettings + section)->isChecked());
        // The window keeps room for the page.
        const QSize min = m_window->page(page)->minimumPageSize();
        QCOMPARE(m_window->minimumWidth(), min.width() + m_window->splitterX() + 12);
    }

    void pickingAnotherPageWithUnappliedChanges_data() {
        QTest::addColumn<bool>("answer");
        QTest::newRow("NO") << false;
        QTest::newRow("YES") << true;
    }
    void pickingAnotherPageWithUnappliedChanges() {
        QFETCH(bool, answer);
        makeDirty();
        MessageBoxHook::queueAnswer(answer);
        m_window->leftPanel()->selectPage(kPageBrowserSettings);
        QCOMPARE(MessageBoxHook::shown().size(), size_t(1));
        QCOMPARE(MessageBoxHook::shown()[0].message,
                 QString("YOU DIDN'T APPLY ANY CHANGES. DO YOU WANT TO RESET THEM?"));
        QCOMPARE(MessageBoxHook::shown()[0].title, QString("WARNING"));
        const int expected = answer ? kPageBrowserSettings : kPageSettings;
        QCOMPARE(m_window->currentPageNumber(), expected);
        QCOMPARE(m_window->leftPanel()->selectedPage(), expected);
        QCOMPARE(generalPage()->dirty(), !answer);
        QCOMPARE(generalPage()->acceptLocalOnly()->isChecked(), answer);  // YES resets
    }

    // A refused click leaves the old item current and the only one highlighted.
    void clickOnAnotherPageAnsweredNoKeepsTheHighlight() {
        makeDirty();
        QTreeWidget* tree = m_window->leftPanel()->tree();
        QTreeWidgetItem* settings = tree->topLevelItem(0);
        QTreeWidgetItem* browser = tree->topLevelItem(1);
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        MessageBoxHook::queueAnswer(false);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                          tree->visualItemRect(browser).center());
        QCOMPARE(MessageBoxHook::shown().size(), size_t(1));
        QCOMPARE(m_window->currentPageNumber(), kPageSettings);
        QCOMPARE(tree->currentItem(), settings);
        QCOMPARE(tree->selectedItems(), QList<QTreeWidgetItem*>{settings});
        // Once the changes are applied the same click goes through and moves the highlight.
        generalPage()->apply();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                          tree->visualItemRect(browser).center());
        QCOMPARE(m_window->currentPageNumber(), kPageBrowserSettings);
        QCOMPARE(tree->selectedItems(), QList<QTreeWidgetItem*>{browser});
        // The keyboard goes the same way.
        QTest::keyClick(tree, Qt::Key_Up);
        QCOMPARE(m_window->currentPageNumber(), kPageSettings);
        QCOMPARE(tree->selectedItems(), QList<QTreeWidgetItem*>{settings});
    }

    void toolbarSectionWithUnappliedChangesAnsweredNo() {
        makeDirty();
        MessageBoxHook::queueAnswer(false);
        m_window->command(kToolLogs);
        QCOMPARE(m_window->leftPanel()->currentSection(), 0);
        QCOMPARE(m_window->currentPageNumber(), kPageSettings);
        QVERIFY(m_window->toolbarAction(kToolSettings)->isChecked());
        QVERIFY(generalPage()->dirty());
    }

    void trayCommandsChooseSectionAndPage_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("section");
        QTest::addColumn<int>("page");
        QTest::newRow("SETTINGS") << int(kTraySettings) << 0 << kPageSettings;
        QTest::newRow("PROXIES") << int(kTrayProxies) << 1 << kPageProxyList;
        QTest::newRow("SERVICES") << int(kTrayChains) << 2 << kPageChains;
        QTest::newRow("LOGS") << int(kTrayLogs) << 3 << kPageLog;
        QTest::newRow("HELP") << int(kTrayHelp) << 4 << kPageHelp;
        QTest::newRow("ABOUT") << int(kTrayAbout) << 4 << kPageAbout;
    }
    void trayCommandsChooseSectionAndPage() {
        QFETCH(int, command);
        QFETCH(int, section);
        QFETCH(int, page);
        m_window->hide();
        m_window->trayMenu()->action(command)->trigger();
        QVERIFY(m_window->isVisible());
        QCOMPARE(m_window->leftPanel()->currentSection(), section);
        QCOMPARE(m_window->currentPageNumber(), page);
        QCOMPARE(m_window->leftPanel()->selectedPage(), page);
        QVERIFY(m_window->toolbarAction(kToolSettings + section)->isChecked());
        if (command == kTrayAbout)
            QCOMPARE(treeItems(m_window->leftPanel()).first(), QString("HELP"));
    }

    void trayMenuItems() {
        QStringList texts;
        int separators = 0;
        for (QAction* a : m_window->trayMenu()->actions()) {
            if (a->isSeparator()) {
                texts << "-";
                ++separators;
            } else {
                texts << a->text();
            }
        }
        QCOMPARE(texts,
                 (QStringList{"ORVANDELQUISTRAM", "SETTINGS", "PROXIES", "SERVICES", "LOGS", "-",
                              "ABOUT", "HELP", "EXIT", "-", "TURN  - OFF", "-", "HOME PAGE"}));
        QVERIFY(!m_window->trayMenu()->actions().first()->isEnabled());  // the title
    }

    void turnOnOffReachesTheAgent() {
        m_window->command(kToolTurn);
        QCOMPARE(m_agent->turnOffs, 1);
        QCOMPARE(m_window->toolbarAction(kToolTurn)->text(), QString("TURN ON"));
        QCOMPARE(m_window->trayMenu()->action(kTrayTurn)->text(), QString("TURN  - ON"));
        m_window->trayMenu()->action(kTrayTurn)->trigger();
        QCOMPARE(m_agent->turnOns, 1);
        QCOMPARE(m_window->toolbarAction(kToolTurn)->text(), QString("TURN OFF"));
    }

    void blockAllRequestsTurnsOff() {
        m_window->notify(ui::BlockAllRequests{});
        QCOMPARE(m_agent->blocks, 1);
        QCOMPARE(m_window->toolbarAction(kToolTurn)->text(), QString("TURN ON"));
    }

    void notificationsReachOnlyVisiblePages() {
        RecordingPage* list = m_recording.value(kPageProxyList);
        m_window->notify(ui::ProxyListChanged{});
        m_window->notify(ui::InUseMarksChanged{});
        QVERIFY(list->messages.empty());
        m_window->command(kToolProxy);
        QTRY_VERIFY(!list->messages.empty());  // showing the page tells it the list changed
        QVERIFY(list->messages.front() == ui::Message{ui::ProxyListChanged{}});
        list->messages.clear();
        m_window->notify(ui::InUseMarksChanged{});
        QVERIFY(list->messages == std::vector<ui::Message>{ui::InUseMarksChanged{}});
        // Check progress goes to the page whether shown or not; a check request is queued.
        m_window->notify(ui::ProxyCheckReport{ui::ProxyCheckReport::Step::Finished, nullptr});
        m_window->notify(ui::CheckProxies{true});
        QTRY_VERIFY(list->messages.back() == ui::Message{ui::CheckProxies{true}});
    }

    void pageThatMayNotBeLeftKeepsTheWindow() {
        m_window->command(kToolProxy);
        m_recording.value(kPageProxyList)->leavable = false;
        m_window->command(kToolLogs);
        QCOMPARE(m_window->currentPageNumber(), kPageProxyList);
        QVERIFY(m_window->toolbarAction(kToolProxy)->isChecked());
    }

    void closeBoxWithUnappliedChanges_data() {
        QTest::addColumn<bool>("answer");
        QTest::newRow("NO keeps the window") << false;
        QTest::newRow("YES resets and hides") << true;
    }
    void closeBoxWithUnappliedChanges() {
        QFETCH(bool, answer);
        m_window->setTrayAvailable([] { return true; });
        makeDirty();
        MessageBoxHook::queueAnswer(answer);
        m_window->close();
        QCOMPARE(m_window->isVisible(), !answer);
        QCOMPARE(generalPage()->dirty(), !answer);
        QVERIFY(!m_window->isShutDown());
        QCOMPARE(m_agent->shutdowns, 0);
    }

    // Without a tray a hidden window could not be brought back: it is minimized, and the first
    // close says where it went.
    void closeBoxWithoutATrayMinimizesAndSaysSoOnce() {
        m_window->setTrayAvailable([] { return false; });
        m_window->close();
        QVERIFY(m_window->isVisible());
        QVERIFY(m_window->isMinimized());
        QCOMPARE(int(MessageBoxHook::shown().size()), 1);
        QVERIFY(MessageBoxHook::shown().front().message.contains("MINIMIZED"));
        m_window->bringForward();
        QVERIFY(!m_window->isMinimized());
        m_window->close();
        QVERIFY(m_window->isMinimized());
        QCOMPARE(int(MessageBoxHook::shown().size()), 1);
        QVERIFY(!m_window->isShutDown());
    }

    void trayRefreshShowsTheAgentsStatus() {
        m_agent->status = {TrayState::Partial, "ORVANDELQUISTRAM\nSENT: 1 bytes"};
        m_window->refreshTray();
        QCOMPARE(m_window->trayState(), TrayState::Partial);
        QCOMPARE(m_window->trayTooltip(), QString("ORVANDELQUISTRAM\nSENT: 1 bytes"));
        QVERIFY(m_window->refreshTimer()->isActive());
        QCOMPARE(m_window->refreshTimer()->interval(), 1000);
    }

    void splitterDragMovesThePanes() {
        const int before = m_window->splitterX();
        emit m_window->splitterBar()->dragEnded(40);
        QCOMPARE(m_window->splitterX(), before + 40);
        QCOMPARE(m_window->leftPanel()->width(), before + 40);
    }

    void placeOffEveryScreenIsBroughtBack() {
        m_window.reset();
        m_settings->windowLeft = -20000;
        m_settings->windowTop = 30000;
        GuiServices services;
        services.settings = m_settings.get();
        services.agent = m_agent.get();
        MainWindow window(services);
        window.startUp();
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY(screen.contains(window.pos()));
        window.shutdown();
    }

    // The saved place brings the window back where it was: no creeping by the frame.
    void placementRoundTrip() {
        m_window.reset();
        m_settings->windowLeft = 140;
        m_settings->windowTop = 160;
        m_settings->windowWidth = 980;
        m_settings->windowHeight = 640;
        m_settings->windowShowState = 1;
        for (int start = 0; start < 2; ++start) {
            GuiServices services;
            services.settings = m_settings.get();
            services.agent = m_agent.get();
            MainWindow window(services);
            window.startUp();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            window.shutdown();
            QCOMPARE(m_settings->windowLeft.load(), 140);
            QCOMPARE(m_settings->windowTop.load(), 160);
            QCOMPARE(m_settings->windowWidth.load(), 980);
            QCOMPARE(m_settings->windowHeight.load(), 640);
        }
    }

    // An agent that is ON but cannot listen says so, and why, under the pages.
    void notListeningIsShownUntilTheAgentListens() {
        m_agent->status = {TrayState::Off, "ORVANDELQUISTRAM\nNOT LISTENING: PORT 8080 IS IN USE\n",
                           "PORT 8080 IS IN USE"};
        m_window->refreshTray();
        QVERIFY(m_window->notListeningText().startsWith("NOT LISTENING: PORT 8080 IS IN USE."));
        QVERIFY(m_window->statusBar()->isVisible());
        QVERIFY(m_window->trayTooltip().contains("NOT LISTENING: PORT 8080 IS IN USE"));
        m_agent->status = {TrayState::Working, "ORVANDELQUISTRAM\n", ""};
        m_window->refreshTray();
        QCOMPARE(m_window->notListeningText(), QString());
        QVERIFY(!m_window->statusBar()->isVisible());
    }

    // A chain failure that blocked all requests is said in the same line until TURN ON.
    void blockedRequestsAreShownUntilTurnOn() {
        const std::string text = "ALL REQUESTS ARE BLOCKED: PROXY CHAIN X FAILED.";
        m_agent->status = {TrayState::Off, "ORVANDELQUISTRAM\nBLOCKED: PROXY CHAIN X FAILED\n", "",
                           text};
        m_window->refreshTray();
        QCOMPARE(m_window->notListeningText(), QString::fromStdString(text));
        QVERIFY(m_window->statusBar()->isVisible());
        QVERIFY(m_window->trayTooltip().contains("BLOCKED: PROXY CHAIN X FAILED"));
        m_agent->status = {TrayState::Working, "ORVANDELQUISTRAM\n", "", ""};
        m_window->refreshTray();
        QCOMPARE(m_window->notListeningText(), QString());
        QVERIFY(!m_window->statusBar()->isVisible());
    }

    void splitterLimitsFollowThePage() {
        m_window->resize(1000, 500);
        QTRY_VERIFY(m_window->centralWidget()->width() > 0);
        const int client = m_window->centralWidget()->width();
        QCOMPARE(m_window->splitterBar()->lowerLimit(), 201);
        QCOMPARE(m_window->splitterBar()->upperLimit(), client - 610 - 3);
        m_window->command(kToolLogs);
        QCOMPARE(m_window->splitterBar()->upperLimit(), client - 550 - 3);
    }

    void agentCommandsFromWorkersAndPages() {
        m_window->notify(ui::DeleteUnusedBadProxies{});
        QCOMPARE(m_agent->badDeletes, 1);
        m_window->notify(ui::RestartScheduleInterval{true});
        m_window->command(kCmdRestartUpdateInterval);
        QCOMPARE(m_agent->restarts, (std::vector<bool>{true, false}));
        // Showing a page answers whether it was shown.
        QCOMPARE(m_window->notify(ui::ShowPage{kPageAbout}), true);
        QCOMPARE(m_window->notify(ui::ShowPage{0}), false);
        QCOMPARE(m_window->currentPageNumber(), kPageAbout);
    }

    void exitRunsTheShutdownSequence() {
        m_window->resize(900, 450);
        m_window->command(kToolProxy);
        m_window->command(kToolExit);
        QVERIFY(m_window->isShutDown());
        QCOMPARE(m_agent->shutdowns, 1);
        QVERIFY(!m_window->isVisible());
        QVERIFY(!m_window->refreshTimer()->isActive());
        QCOMPARE(int(m_settings->shutdown.load()), 1);
        QCOMPARE(m_settings->windowWidth.load(), 900);
        QCOMPARE(m_settings->windowShowState.load(), 1);
        QCOMPARE(m_settings->splitterPosition.load(), m_window->splitterX());
        for (int page : {kPageProxyList, kPageChains, kPageProxyFinder}) {
            QVERIFY(m_recording.value(page)->stops >= 1);
        }
        m_window->command(kToolExit);  // only once
        QCOMPARE(m_agent->shutdowns, 1);
    }

    // The tooltip text of the tray refresh.
    void tooltipText_data() {
        QTest::addColumn<QStringList>("all");
        QTest::addColumn<QStringList>("pub");
        QTest::addColumn<uint>("sent");
        QTest::addColumn<QString>("expected");
        QTest::newRow("private only")
            << QStringList{"127.0.0.1", "192.168.1.5", "10.0.0.2"} << QStringList{} << 0u
            << "ORVANDELQUISTRAM\nLOCAL IP: 192.168.1.5\n\nSENT: 0 bytes\nRECEIVED: 0 bytes";
        QTest::newRow("public wins") << QStringList{"127.0.0.1", "192.168.1.5", "8.8.4.4"}
                                     << QStringList{"8.8.4.4"} << 1234567u
                                     << "ORVANDELQUISTRAM\nYOUR PUBLIC IP: 8.8.4.4\n\nSENT: 1 234 "
                                        "567 bytes\nRECEIVED: 0 bytes";
        QTest::newRow("loopback only")
            << QStringList{"127.0.0.1"} << QStringList{} << 999u
            << "ORVANDELQUISTRAM\nLOCAL IP: 127.0.0.1\n\nSENT: 999 bytes\nRECEIVED: 0 bytes";
        QTest::newRow("no addresses") << QStringList{} << QStringList{} << 1234u
                                      << "ORVANDELQUISTRAM\nSENT: 1 234 bytes\nRECEIVED: 0 bytes";
    }
    void tooltipText() {
        QFETCH(QStringList, all);
        QFETCH(QStringList, pub);
        QFETCH(uint, sent);
        QFETCH(QString, expected);
        Settings s;
        std::vector<std::string> a, p;
        for (const QString& x : all) a.push_back(x.toStdString());
        for (const QString& x : pub) p.push_back(x.toStdString());
        s.allLocalAddresses.set(a);
        s.publicLocalAddresses.set(p);
        s.traffic[kTrafficTotal].sent = sent;
        QCOMPARE(QString::fromStdString(agent::AgentCore::tooltipText(s)), expected);
    }

    void tooltipIsCutTo127Characters() {
        Settings s;
        s.allLocalAddresses.set({"127.0.0.1", std::string(200, '1')});
        s.traffic[kTrafficTotal].sent = 4000000000u;
        const std::string text = agent::AgentCore::tooltipText(s);
        QCOMPARE(int(text.size()), 127);
        QVERIFY(text.rfind("ORVANDELQUISTRAM\nLOCAL IP: 111", 0) == 0);
    }
};

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
