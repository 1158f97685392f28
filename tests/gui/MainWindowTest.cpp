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
#include "gui/pages/GeneralSettingsPage.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/MessageBox.h"
#include "gui/shell/NavigationPanel.h"
#include "gui/shell/NumberEdit.h"
#include "gui/shell/SplitterBar.h"
#include "gui/shell/TrayMenu.h"

using namespace orq;
using namespace orq::gui;
using namespace orq::gui::test;

namespace {
// Stands in for a page of another part: records what reaches it.
class RecordingPage : public Page {
public:
    RecordingPage(PageId page, QWidget* parent) : Page(page, QSize(300, 200), parent) {}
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
    QMap<PageId, RecordingPage*> m_recording;

    GeneralSettingsPage* generalPage() {
        return static_cast<GeneralSettingsPage*>(m_window->page(PageId::Settings));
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
        auto factory = [this](PageId page, const GuiServices& s, QWidget* parent) -> Page* {
            if (page == PageId::ProxyList || page == PageId::Chains ||
                page == PageId::ProxyFinder) {
                auto* p = new RecordingPage(page, parent);
                m_recording.insert(page, p);
                return p;
            }
            return createStandardPage(page, s, parent);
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
        QCOMPARE(m_window->currentPageId(), PageId::Settings);
        QCOMPARE(m_window->leftPanel()->currentSection(), 0);
        QCOMPARE(treeItems(m_window->leftPanel()), (QStringList{"SETTINGS", "BROWSER SETTINGS"}));
        QVERIFY(m_window->sectionAction(kSectionSettings)->isChecked());
        QStringList labels;
        for (int section = 0; section < kSectionCount; ++section)
            labels << m_window->sectionAction(section)->text();
        labels << m_window->exitAction()->text() << m_window->turnAction()->text();
        QCOMPARE(labels, (QStringList{"SETTINGS ", "PROXY ", "CHAINS ", "LOGS ", "HELP ", "EXIT ",
                                      "TURN OFF"}));
        QCOMPARE(m_window->windowTitle(), QString("ORVANDELQUISTRAM"));
        QVERIFY(m_window->isVisible());  // no tray offscreen: the window stays reachable
    }

    void sectionsListTheirPages_data() {
        QTest::addColumn<int>("section");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<PageId>("page");
        QTest::newRow("proxy") << 1
                               << QStringList{"PROXY LIST", "PROXY FINDER", "PROXY LIST SCHEDULER",
                                              "PROXY CHECKER SETTINGS"}
                               << PageId::ProxyList;
        QTest::newRow("chains") << 2 << QStringList{"PROXY CHAINS", "RULES", "PROXY CHAIN SETTINGS"}
                                << PageId::Chains;
        QTest::newRow("logs") << 3 << QStringList{"LOGS", "TRAFFIC", "LOG SETTINGS"} << PageId::Log;
        QTest::newRow("help") << 4 << QStringList{"HELP", "ABOUT"} << PageId::Help;
    }
    void sectionsListTheirPages() {
        QFETCH(int, section);
        QFETCH(QStringList, items);
        QFETCH(PageId, page);
        m_window->sectionAction(section)->trigger();
        QCOMPARE(treeItems(m_window->leftPanel()), items);
        QCOMPARE(m_window->currentPageId(), page);
        QVERIFY(m_window->page(page)->isVisible());
        QVERIFY(!m_window->page(PageId::Settings)->isVisible());
        QVERIFY(m_window->sectionAction(section)->isChecked());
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
        m_window->leftPanel()->selectPage(PageId::BrowserSettings);
        QCOMPARE(MessageBoxHook::shown().size(), size_t(1));
        QCOMPARE(MessageBoxHook::shown()[0].message,
                 QString("YOU DIDN'T APPLY ANY CHANGES. DO YOU WANT TO RESET THEM?"));
        QCOMPARE(MessageBoxHook::shown()[0].title, QString("WARNING"));
        const PageId expected = answer ? PageId::BrowserSettings : PageId::Settings;
        QCOMPARE(m_window->currentPageId(), expected);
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
        QCOMPARE(m_window->currentPageId(), PageId::Settings);
        QCOMPARE(tree->currentItem(), settings);
        QCOMPARE(tree->selectedItems(), QList<QTreeWidgetItem*>{settings});
        // Once the changes are applied the same click goes through and moves the highlight.
        generalPage()->apply();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                          tree->visualItemRect(browser).center());
        QCOMPARE(m_window->currentPageId(), PageId::BrowserSettings);
        QCOMPARE(tree->selectedItems(), QList<QTreeWidgetItem*>{browser});
        // The keyboard goes the same way.
        QTest::keyClick(tree, Qt::Key_Up);
        QCOMPARE(m_window->currentPageId(), PageId::Settings);
        QCOMPARE(tree->selectedItems(), QList<QTreeWidgetItem*>{settings});
    }

    void toolbarSectionWithUnappliedChangesAnsweredNo() {
        makeDirty();
        MessageBoxHook::queueAnswer(false);
        m_window->sectionAction(kSectionLogs)->trigger();
        QCOMPARE(m_window->leftPanel()->currentSection(), 0);
        QCOMPARE(m_window->currentPageId(), PageId::Settings);
        QVERIFY(m_window->sectionAction(kSectionSettings)->isChecked());
        QVERIFY(generalPage()->dirty());
    }

    void trayCommandsChooseSectionAndPage() {
        const TrayMenu::Actions& tray = m_window->trayMenu()->commands();
        const struct {
            QAction* command;
            int section;
            PageId page;
        } cases[] = {{tray.settings, kSectionSettings, PageId::Settings},
                     {tray.proxies, kSectionProxy, PageId::ProxyList},
                     {tray.chains, kSectionChains, PageId::Chains},
                     {tray.logs, kSectionLogs, PageId::Log},
                     {tray.help, kSectionHelp, PageId::Help},
                     {tray.about, kSectionHelp, PageId::About}};
        for (const auto& c : cases) {
            m_window->hide();
            c.command->trigger();
            QVERIFY(m_window->isVisible());
            QCOMPARE(m_window->leftPanel()->currentSection(), c.section);
            QCOMPARE(m_window->currentPageId(), c.page);
            QCOMPARE(m_window->leftPanel()->selectedPage(), c.page);
            QVERIFY(m_window->sectionAction(c.section)->isChecked());
            QCOMPARE(treeItems(m_window->leftPanel()).first(),
                     QString::fromLatin1(navigationSection(c.section).first().text));
        }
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
        m_window->turnAction()->trigger();
        QCOMPARE(m_agent->turnOffs, 1);
        QCOMPARE(m_window->turnAction()->text(), QString("TURN ON"));
        QCOMPARE(m_window->trayMenu()->commands().turn->text(), QString("TURN  - ON"));
        m_window->trayMenu()->commands().turn->trigger();
        QCOMPARE(m_agent->turnOns, 1);
        QCOMPARE(m_window->turnAction()->text(), QString("TURN OFF"));
    }

    void blockAllRequestsTurnsOff() {
        m_window->notify(ui::BlockAllRequests{});
        QCOMPARE(m_agent->blocks, 1);
        QCOMPARE(m_window->turnAction()->text(), QString("TURN ON"));
    }

    void notificationsReachOnlyVisiblePages() {
        RecordingPage* list = m_recording.value(PageId::ProxyList);
        m_window->notify(ui::ProxyListChanged{});
        m_window->notify(ui::InUseMarksChanged{});
        QVERIFY(list->messages.empty());
        m_window->sectionAction(kSectionProxy)->trigger();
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
        m_window->sectionAction(kSectionProxy)->trigger();
        m_recording.value(PageId::ProxyList)->leavable = false;
        m_window->sectionAction(kSectionLogs)->trigger();
        QCOMPARE(m_window->currentPageId(), PageId::ProxyList);
        QVERIFY(m_window->sectionAction(kSectionProxy)->isChecked());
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
        m_window->sectionAction(kSectionLogs)->trigger();
        QCOMPARE(m_window->splitterBar()->upperLimit(), client - 550 - 3);
    }

    void agentCommandsFromWorkersAndPages() {
        m_window->notify(ui::DeleteUnusedBadProxies{});
        QCOMPARE(m_agent->badDeletes, 1);
        m_window->notify(ui::RestartScheduleInterval{true});
        m_window->notify(ui::RestartScheduleInterval{false});
        QCOMPARE(m_agent->restarts, (std::vector<bool>{true, false}));
        // Showing a page answers whether it was shown.
        QCOMPARE(m_window->notify(ui::ShowPage{int(PageId::About)}), true);
        QCOMPARE(m_window->notify(ui::ShowPage{-1}), false);
        QCOMPARE(m_window->currentPageId(), PageId::About);
    }

    void exitRunsTheShutdownSequence() {
        m_window->resize(900, 450);
        m_window->sectionAction(kSectionProxy)->trigger();
        m_window->exitAction()->trigger();
        QVERIFY(m_window->isShutDown());
        QCOMPARE(m_agent->shutdowns, 1);
        QVERIFY(!m_window->isVisible());
        QVERIFY(!m_window->refreshTimer()->isActive());
        QCOMPARE(int(m_settings->shutdown.load()), 1);
        QCOMPARE(m_settings->windowWidth.load(), 900);
        QCOMPARE(m_settings->windowShowState.load(), 1);
        QCOMPARE(m_settings->splitterPosition.load(), m_window->splitterX());
        for (PageId page : {PageId::ProxyList, PageId::Chains, PageId::ProxyFinder}) {
            QVERIFY(m_recording.value(page)->stops >= 1);
        }
        m_window->exitAction()->trigger();  // only once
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
