#include "MainWindow.h"

#include <QAbstractButton>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "core/Settings.h"
#include "gui/shell/HomePage.h"
#include "gui/shell/Icons.h"
#include "gui/shell/MessageBox.h"
#include "gui/shell/NavigationPanel.h"
#include "gui/shell/SplitterBar.h"
#include "gui/shell/StoredValues.h"
#include "gui/shell/TrayMenu.h"

namespace orq::gui {

namespace {
constexpr int kSplitterWidth = 3;
constexpr int kSplitterLower = 201;
const PageId kAllPages[] = {PageId::ProxyList,   PageId::Log,
                            PageId::Settings,    PageId::ChainSettings,
                            PageId::Scheduler,   PageId::CheckerSettings,
                            PageId::LogSettings, PageId::BrowserSettings,
                            PageId::Chains,      PageId::Help,
                            PageId::About,       PageId::ProxyFinder,
                            PageId::Rules,       PageId::Traffic};
}  // namespace

MainWindow::MainWindow(const GuiServices& services, PageFactory factory, QWidget* parent)
    : QMainWindow(parent), m_services(services), m_factory(std::move(factory)) {
    setWindowTitle(QStringLiteral("ORVANDELQUISTRAM"));
    setWindowIcon(programIcon(ProgramIcon::Program));
    m_splitterX = std::max<int>(190, services.settings->splitterPosition);
    buildToolbar();
    m_client = new QWidget(this);
    setCentralWidget(m_client);
    m_left = new NavigationPanel([this](PageId page) { return showPage(page); }, m_client);
    m_splitter = new SplitterBar(QRect(m_splitterX, 0, kSplitterWidth, 100), m_client);
    connect(m_splitter, &SplitterBar::dragEnded, this, &MainWindow::splitterMoved);
    m_pane = new QWidget(m_client);
    // Shown only while the agent is ON and its listen port cannot be served.
    auto* warning = new QWidget(this);
    auto* warningRow = new QHBoxLayout(warning);
    warningRow->setContentsMargins(4, 2, 4, 2);
    auto* warningIcon = new QLabel(warning);
    warningIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16, 16));
    m_notListening = new QLabel(warning);
    m_notListening->setObjectName(QStringLiteral("notListening"));
    m_notListening->setStyleSheet(QStringLiteral("color: #b00020; font-weight: bold;"));
    m_notListening->setWordWrap(true);
    warningRow->addWidget(warningIcon);
    warningRow->addWidget(m_notListening, 1);
    statusBar()->addWidget(warning, 1);
    statusBar()->setSizeGripEnabled(false);
    statusBar()->hide();
    buildPages();
    m_left->showSection(0);
    buildTray();
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &MainWindow::refreshTray);
}

MainWindow::~MainWindow() = default;

void MainWindow::buildToolbar() {
    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(QStringLiteral("toolbar"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toolbar->setIconSize(QSize(16, 16));
    m_toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    // A raised 3D frame around the toolbar: light top-left, shadow bottom-right.
    m_toolbar->setStyleSheet(QStringLiteral(
        "QToolBar#toolbar { border-top: 1px solid palette(light); border-left: 1px solid "
        "palette(light); border-bottom: 1px solid palette(dark); border-right: 1px solid "
        "palette(dark); spacing: 2px; padding: 1px; }"));
    addToolBar(Qt::TopToolBarArea, m_toolbar);
    m_sectionGroup = new QActionGroup(this);
    m_sectionGroup->setExclusive(true);
    struct Button {
        const char* text;
        const char* image;
    };
    const Button sections[kSectionCount] = {{"SETTINGS ", "settings"},
                                            {"PROXY ", "proxy"},
                                            {"CHAINS ", "chains"},
                                            {"LOGS ", "logs"},
                                            {"HELP ", "help"}};
    auto addButton = [this](const Button& b) {
        QAction* a = m_toolbar->addAction(toolbarIcon(QString::fromLatin1(b.image)),
                                          QString::fromLatin1(b.text));
        // Every button takes the keyboard focus in the Tab order, and a screen reader names it.
        if (auto* button = qobject_cast<QAbstractButton*>(m_toolbar->widgetForAction(a))) {
            button->setFocusPolicy(Qt::TabFocus);
            button->setAccessibleName(QString::fromLatin1(b.text).trimmed());
        }
        return a;
    };
    for (int section = 0; section < kSectionCount; ++section) {
        const Button& b = sections[section];
        QAction* a = addButton(b);
        m_sectionActions.append(a);
        // Ctrl+1 to Ctrl+5, shown in the tooltip.
        a->setCheckable(true);
        m_sectionGroup->addAction(a);
        const QKeySequence keys(Qt::CTRL | Qt::Key(Qt::Key_1 + section));
        a->setShortcut(keys);
        a->setShortcutContext(Qt::WindowShortcut);
        a->setToolTip(QStringLiteral("%1 (%2)").arg(QString::fromLatin1(b.text).trimmed(),
                                                    keys.toString(QKeySequence::NativeText)));
        connect(a, &QAction::triggered, this, [this, section] { chooseSection(section); });
        connect(a, &QAction::toggled, this,
                [this, section](bool on) { sectionToggled(section, on); });
        if (auto* button = qobject_cast<QAbstractButton*>(m_toolbar->widgetForAction(a))) {
            // The button's own toggle does not reach its action: pass it on, and keep the
            // checked section checked (one section is always chosen).
            connect(button, &QAbstractButton::toggled, a, [this, a, button](bool on) {
                if (on) {
                    a->setChecked(true);
                } else if (!m_sectionGroup->checkedAction()) {
                    a->setChecked(true);
                    button->setChecked(true);
                }
            });
        }
    }
    m_exitAction = addButton({"EXIT ", "exit"});
    connect(m_exitAction, &QAction::triggered, this, &MainWindow::shutdown);
    m_turnAction = addButton({"TURN OFF", "on"});
    connect(m_turnAction, &QAction::triggered, this, &MainWindow::turn);
    // The current rates at the far end; a click (or Return) shows the TRAFFIC page.
    auto* spacer = new QWidget(m_toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_toolbar->addWidget(spacer);
    m_rates = new QToolButton(m_toolbar);
    m_rates->setObjectName(QStringLiteral("rates"));
    m_rates->setAutoRaise(true);
    m_rates->setFocusPolicy(Qt::TabFocus);
    m_rates->setAccessibleName(QStringLiteral("CURRENT TRAFFIC"));
    m_rates->setToolTip(QStringLiteral("CURRENT TRAFFIC: SHOW THE TRAFFIC PAGE"));
    m_toolbar->addWidget(m_rates);
    connect(m_rates, &QToolButton::clicked, this, &MainWindow::showTraffic);
    m_sectionActions.value(kSectionSettings)->setChecked(true);
    showAgentState();
}

void MainWindow::sectionToggled(int section, bool on) {
    if (!on) return;
    // A click has chosen the section already when this runs.
    QTimer::singleShot(0, this, [this, section] {
        QAction* a = m_sectionActions.value(section);
        if (a && a->isChecked() && m_left->currentSection() != section) chooseSection(section);
    });
}

void MainWindow::buildPages() {
    for (PageId id : kAllPages) {
        Page* p = m_factory ? m_factory(id, m_services, m_pane) : nullptr;
        if (!p) continue;
        p->hide();
        m_pages.insert(id, p);
    }
}

void MainWindow::buildTray() {
    m_trayMenu = new TrayMenu(this);
    const TrayMenu::Actions& tray = m_trayMenu->commands();
    connect(tray.settings, &QAction::triggered, this, &MainWindow::showSettings);
    connect(tray.proxies, &QAction::triggered, this, &MainWindow::showProxies);
    connect(tray.chains, &QAction::triggered, this, &MainWindow::showChains);
    connect(tray.logs, &QAction::triggered, this, &MainWindow::showLogs);
    connect(tray.about, &QAction::triggered, this, &MainWindow::showAbout);
    connect(tray.help, &QAction::triggered, this, &MainWindow::showHelp);
    connect(tray.exit, &QAction::triggered, this, &MainWindow::shutdown);
    connect(tray.turn, &QAction::triggered, this, &MainWindow::turn);
    connect(tray.homePage, &QAction::triggered, this, [] { openHomePage(); });
    connect(m_trayMenu, &QMenu::aboutToShow, this,
            [this] { m_trayMenu->setAgentOn(m_services.settings->agentOn != 0); });
    m_trayMenu->setAgentOn(m_services.settings->agentOn != 0);
    m_tray = new QSystemTrayIcon(programIcon(ProgramIcon::TrayOff), this);
    m_tray->setContextMenu(m_trayMenu);
    connect(m_tray, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
                    bringForward();
            });
}

void MainWindow::startUp() {
    // Shown even without a tray host now: the icon appears once the desktop offers one.
    m_tray->show();
    refreshTray();
    m_timer.start();
    Settings& s = *m_services.settings;
    const int width = std::max<int>(s.windowWidth, 200);
    const int height = std::max<int>(s.windowHeight, 150);
    resize(width, height);
    QPoint place(s.windowLeft, s.windowTop);
    // A place saved on a screen that is gone would leave the window out of sight.
    const QRect title(place, QSize(std::min(width, 100), 30));
    bool onScreen = false;
    for (const QScreen* screen : QGuiApplication::screens())
        onScreen = onScreen || screen->availableGeometry().intersects(title);
    if (!onScreen && QGuiApplication::primaryScreen())
        place = QGuiApplication::primaryScreen()->availableGeometry().topLeft() + QPoint(20, 20);
    move(place);
    const int state = s.windowShowState;
    // Without a tray to come back from, a window saved as hidden would leave the user nothing.
    if (state == 0 && m_trayAvailable()) return;
    if (state == 2 || state == 6 || state == 7)
        showMinimized();
    else if (state == 3)
        showMaximized();
    else
        showNormal();
}

std::optional<PageId> MainWindow::currentPageId() const {
    if (!m_current) return std::nullopt;
    return m_current->pageId();
}

bool MainWindow::showPage(PageId page) {
    if (m_shutDown) return false;
    Page* next = m_pages.value(page);
    if (!next) return false;
    Page* current = currentPage();
    if (current && current != next && !current->mayLeave()) return false;
    if (current && current != next) current->hide();
    next->show();
    if (page == PageId::ProxyList) postToPage(page, ui::ProxyListChanged{});
    if (page == PageId::Log) postToPage(page, ui::NewEventShown{});
    if (page == PageId::Chains) postToPage(page, ui::ListenerStateChanged{});
    m_current = next;
    m_currentMinimum = next->minimumPageSize();
    layoutPanes();
    return true;
}

void MainWindow::layoutPanes() {
    int toolbarHeight = m_toolbar->sizeHint().height();
    // The warning line takes its height from the pages, not from the page's minimum.
    if (!statusBar()->isHidden()) toolbarHeight += statusBar()->sizeHint().height();
    setMinimumSize(m_currentMinimum.width() + m_splitterX + 12,
                   m_currentMinimum.height() + toolbarHeight);
    const int w = m_client->width();
    const int h = m_client->height();
    // The stored position survives a narrow window; only the drawn position is clamped.
    const int x = std::max(0, std::min(m_splitterX, w - 6));
    m_left->setGeometry(0, 0, x, h);
    m_splitter->setGeometry(x, 0, kSplitterWidth, h);
    m_pane->setGeometry(x + kSplitterWidth, 0, std::max(0, w - x - kSplitterWidth), h);
    if (Page* p = currentPage()) p->setGeometry(m_pane->rect());
    const int room = w - m_currentMinimum.width();
    m_splitter->setLimits(kSplitterLower, room < 8 ? 5 : room - kSplitterWidth);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    layoutPanes();
}

void MainWindow::splitterMoved(int offset) {
    m_splitterX = std::max(0, std::min(m_splitterX, m_client->width() - 6)) + offset;
    layoutPanes();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (m_shutDown) {
        event->accept();
        return;
    }
    // The close box only hides the window; the program goes on in the tray. Without a tray
    // nothing would bring a hidden window back: it is minimized instead.
    event->ignore();
    if (Page* p = currentPage(); p && !p->mayLeave()) return;
    if (m_trayAvailable()) {
        hide();
        return;
    }
    if (!m_toldWhereWindowWent) {
        m_toldWhereWindowWent = true;
        showMessage(this, QStringLiteral("ORVANDELQUISTRAM"), QString(),
                    QStringLiteral("ORVANDELQUISTRAM KEEPS RUNNING. THIS DESKTOP HAS NO TRAY FOR "
                                   "ITS ICON, SO THE WINDOW IS MINIMIZED: FIND IT IN THE TASK "
                                   "BAR OR WINDOW LIST. CHOOSE EXIT TO END THE PROGRAM."));
    }
    showMinimized();
}

void MainWindow::bringForward() {
    if (m_shutDown) return;
    if (isMinimized() || !isVisible()) showNormal();
    raise();
    activateWindow();
}

void MainWindow::pressSection(int section) {
    if (QAction* a = m_sectionActions.value(section)) a->setChecked(true);
}

void MainWindow::chooseSection(int section) {
    if (m_shutDown || section < 0 || section >= kSectionCount) return;
    if (Page* p = currentPage(); p && !p->mayLeave()) {
        pressSection(m_left->currentSection());  // the old section stays pressed
        return;
    }
    pressSection(section);
    m_left->showSection(section);
}

void MainWindow::showFromTray(int section, PageId page) {
    if (m_shutDown) return;
    bringForward();
    if (Page* p = currentPage(); p && !p->mayLeave()) return;
    pressSection(section);
    m_left->showSection(section);
    m_left->selectPage(page);
}

void MainWindow::showSettings() {
    showFromTray(kSectionSettings, PageId::Settings);
}
void MainWindow::showProxies() {
    showFromTray(kSectionProxy, PageId::ProxyList);
}
void MainWindow::showChains() {
    showFromTray(kSectionChains, PageId::Chains);
}
void MainWindow::showLogs() {
    showFromTray(kSectionLogs, PageId::Log);
}
void MainWindow::showTraffic() {
    showFromTray(kSectionLogs, PageId::Traffic);
}
void MainWindow::showHelp() {
    showFromTray(kSectionHelp, PageId::Help);
}
void MainWindow::showAbout() {
    showFromTray(kSectionHelp, PageId::About);
}

void MainWindow::turn() {
    if (m_shutDown || !m_services.agent) return;
    if (m_services.settings->agentOn)
        m_services.agent->turnOff();
    else
        m_services.agent->turnOn();
    showAgentState();
}

void MainWindow::showAgentState() {
    QAction* a = m_turnAction;
    if (!a) return;
    const bool on = m_services.settings->agentOn != 0;
    a->setText(on ? QStringLiteral("TURN OFF") : QStringLiteral("TURN ON"));
    a->setIcon(toolbarIcon(on ? QStringLiteral("on") : QStringLiteral("off")));
    if (m_trayMenu) m_trayMenu->setAgentOn(on);
}

void MainWindow::postToPage(PageId page, ui::Message message) {
    QPointer<Page> p = m_pages.value(page);
    if (!p) return;
    QTimer::singleShot(0, p, [p, message = std::move(message)] {
        if (p) p->handleMessage(message);
    });
}

void MainWindow::relay(PageId page, const ui::Message& message, bool onlyVisible) {
    Page* p = m_pages.value(page);
    if (!p || (onlyVisible && !p->isVisible())) return;
    p->handleMessage(message);
}

bool MainWindow::notify(const ui::Message& message) {
    bool answer = true;
    std::visit(
        ui::Overloaded{
            // Repaints, for the page concerned while it is shown.
            [&](const ui::ProxyListChanged&) { relay(PageId::ProxyList, message, true); },
            [&](const ui::InUseMarksChanged&) { relay(PageId::ProxyList, message, true); },
            [&](const ui::ListenerStateChanged&) { relay(PageId::Chains, message, true); },
            [&](const ui::NewEventShown&) { relay(PageId::Log, message, true); },
            [&](const ui::SettingsChanged&) {
                for (Page* p : std::as_const(m_pages)) p->handleMessage(message);
            },
            // Requests, carried out by the agent or queued to the page that does them.
            [&](const ui::BlockAllRequests&) {
                if (m_services.agent) m_services.agent->blockAllRequests();
                showAgentState();
            },
            [&](const ui::DeleteUnusedBadProxies&) {
                if (m_services.agent) m_services.agent->deleteUnusedBadProxies();
            },
            [&](const ui::RestartScheduleInterval& m) {
                if (m_services.agent && !m_shutDown)
                    m_services.agent->restartScheduleInterval(m.check);
            },
            [&](const ui::ShowPage& m) { answer = showPage(static_cast<PageId>(m.page)); },
            [&](const ui::CheckProxies&) { postToPage(PageId::ProxyList, message); },
            [&](const ui::AbortProxyCheck&) { postToPage(PageId::ProxyList, message); },
            [&](const ui::CancelUpdate&) { postToPage(PageId::ProxyFinder, message); },
            // Progress of a page's own work, delivered whether or not the page is shown.
            [&](const ui::ProxyCheckReport&) { relay(PageId::ProxyList, message, false); },
            [&](const ui::ProxyCheckThreadEnded&) { relay(PageId::ProxyList, message, false); },
            [&](const ui::UpdateReport&) { relay(PageId::ProxyFinder, message, false); },
            [&](const ui::ChainCheckProgress&) { relay(PageId::Chains, message, false); },
        },
        message);
    return answer;
}

void MainWindow::refreshTray() {
    if (m_shutDown) return;
    StatusReport report;
    if (m_services.agent) report = m_services.agent->refreshStatus();
    m_trayState = report.state;
    m_tooltip = latin1(report.tooltip);
    const ProgramIcon icon = m_trayState == TrayState::Working   ? ProgramIcon::TrayWorking
                             : m_trayState == TrayState::Partial ? ProgramIcon::TrayPartial
                                                                 : ProgramIcon::TrayOff;
    m_tray->setIcon(programIcon(icon));
    m_tray->setToolTip(m_tooltip);
    const QString rates = latin1(report.rates);
    if (m_rates->text() != rates) {
        m_rates->setText(rates);
        m_rates->setAccessibleDescription(rates);
    }
    showNotListening(latin1(report.notListening), latin1(report.blocked));
}

void MainWindow::showNotListening(const QString& reason, const QString& blocked) {
    if (reason == m_notListeningReason && blocked == m_blockedText) return;
    m_notListeningReason = reason;
    m_blockedText = blocked;
    if (!blocked.isEmpty()) {
        m_notListening->setText(blocked);
        statusBar()->show();
    } else if (reason.isEmpty()) {
        m_notListening->clear();
        statusBar()->hide();
    } else {
        m_notListening->setText(
            QStringLiteral("NOT LISTENING: %1. APPLY ANOTHER LISTEN PORT ON THE "
                           "SETTINGS PAGE, OR TURN OFF AND ON AGAIN WHEN THE "
                           "PORT IS FREE.")
                .arg(reason));
        statusBar()->show();
    }
    layoutPanes();
}

QString MainWindow::notListeningText() const {
    return m_notListening->text();
}

void MainWindow::shutdown() {
    if (m_shutDown) return;
    Settings& s = *m_services.settings;
    m_timer.stop();
    s.shutdown = 1;
    m_tray->hide();
    m_tray->setContextMenu(nullptr);
    m_trayMenu->close();

    // The start-up places the window with move(), which sets the frame's corner, and sizes it
    // with resize(), which sets the client area: save the same two, or the window creeps by
    // the frame's height at every start.
    const QRect normal = normalGeometry().isValid() ? normalGeometry() : geometry();
    const QPoint frameOffset = geometry().topLeft() - frameGeometry().topLeft();
    s.windowLeft = normal.left() - frameOffset.x();
    s.windowTop = normal.top() - frameOffset.y();
    s.windowWidth = normal.width();
    s.windowHeight = normal.height();
    s.windowShowState = !isVisible() ? 0 : isMinimized() ? 2 : isMaximized() ? 3 : 1;
    s.splitterPosition = m_splitterX;

    // Running checks and updates end before the listeners stop and the files are written.
    for (PageId id : {PageId::ProxyList, PageId::Chains, PageId::ProxyFinder})
        if (Page* p = m_pages.value(id)) p->stopWorkAndWait();
    m_shutDown = true;
    if (m_services.agent) m_services.agent->shutdown();
    hide();
    if (m_onShutdown) m_onShutdown();
}

}  // namespace orq::gui
