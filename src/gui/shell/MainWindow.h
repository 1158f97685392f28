#pragma once
// The program's only top-level window: toolbar, navigation panel, splitter bar and the page
// pane; the tray icon with its menu and tooltip; TURN ON/OFF; relaying of the workers'
// notifications to the pages; the shutdown sequence. Closing the window only hides it (to the
// tray), or minimizes it where the desktop has no tray.

#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <functional>

#include "shell/AgentControl.h"
#include "shell/GuiServices.h"
#include "shell/Page.h"

class QAction;
class QLabel;
class QToolBar;
class QToolButton;
class QActionGroup;

namespace orq::gui {

class SplitterBar;
class TrayMenu;
class NavigationPanel;

// Toolbar command numbers.
enum ToolbarCommand {
    kToolSettings = 2001,
    kToolProxy = 2002,
    kToolChains = 2003,
    kToolLogs = 2004,
    kToolHelp = 2005,
    kToolExit = 2006,
    kToolTurn = 2007,
};

// Window commands of the scheduler settings: the update (check) interval starts afresh.
inline constexpr int kCmdRestartUpdateInterval = 311;
inline constexpr int kCmdRestartCheckInterval = 312;
// The toolbar's rates: the TRAFFIC page is shown.
inline constexpr int kCmdShowTraffic = 313;

// Creates the page for a number; the pages of later parts plug in here.
using PageFactory = std::function<Page*(int number, const GuiServices& services, QWidget* parent)>;
Page* createStandardPage(int number, const GuiServices& services, QWidget* parent);

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(const GuiServices& services, PageFactory factory = createStandardPage,
                        QWidget* parent = nullptr);
    ~MainWindow() override;

    // Window part of the start-up: tray icon, first refresh, timer, saved placement.
    void startUp();
    // The whole shutdown sequence; the window is gone from the screen afterwards.
    void shutdown();
    bool isShutDown() const { return m_shutDown; }

    // Pages.
    bool showPage(int number);
    Page* page(int number) const { return m_pages.value(number); }
    Page* currentPage() const { return m_pages.value(m_current); }
    int currentPageNumber() const { return m_current; }
    NavigationPanel* leftPanel() const { return m_left; }
    SplitterBar* splitterBar() const { return m_splitter; }
    int splitterX() const { return m_splitterX; }

    // Commands: toolbar 2001-2007, tray menu 300-312 and 73.
    void command(int id);
    // A worker's message (through UiNotifier): carried out here or handed to the page
    // concerned. The answer is what a sent message returns (ShowPage: whether it was shown).
    bool notify(const ui::Message& message);
    // The once-a-second refresh of the tray icon and tooltip.
    void refreshTray();
    // Command 309: shown in normal state if minimised or hidden, then brought forward.
    void bringForward();

    QAction* toolbarAction(int id) const { return m_tools.value(id); }
    TrayMenu* trayMenu() const { return m_trayMenu; }
    QSystemTrayIcon* trayIcon() const { return m_tray; }
    TrayState trayState() const { return m_trayState; }
    QString trayTooltip() const { return m_tooltip; }
    // The current rates at the toolbar's end; a click shows the TRAFFIC page.
    QToolButton* ratesButton() const { return m_rates; }
    // The line under the pages that says why the agent does not listen; empty while it does.
    QString notListeningText() const;
    QTimer* refreshTimer() { return &m_timer; }

    // Whether the desktop shows tray icons (QSystemTrayIcon::isSystemTrayAvailable unless a test
    // says else).
    void setTrayAvailable(std::function<bool()> available) {
        m_trayAvailable = std::move(available);
    }

    // Called after shutdown() has finished (the application quits there).
    void setShutdownCallback(std::function<void()> callback) { m_onShutdown = std::move(callback); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildToolbar();
    void buildPages();
    void buildTray();
    void layoutPanes();
    void splitterMoved(int offset);
    void turn();
    void showAgentState();
    void pressSection(int section);
    void relay(int pageNumber, const ui::Message& message, bool onlyVisible);
    // The status line: why all requests are blocked, else why the agent does not listen.
    void showNotListening(const QString& reason, const QString& blocked = {});
    void postToPage(int pageNumber, ui::Message message);

    GuiServices m_services;
    PageFactory m_factory;
    QToolBar* m_toolbar = nullptr;
    QMap<int, QAction*> m_tools;
    QActionGroup* m_sectionGroup = nullptr;
    NavigationPanel* m_left = nullptr;
    SplitterBar* m_splitter = nullptr;
    QWidget* m_client = nullptr;
    QWidget* m_pane = nullptr;
    QMap<int, Page*> m_pages;
    int m_current = 0;
    QSize m_currentMinimum;
    int m_splitterX = 190;
    TrayMenu* m_trayMenu = nullptr;
    QSystemTrayIcon* m_tray = nullptr;
    TrayState m_trayState = TrayState::Off;
    QString m_tooltip;
    QLabel* m_notListening = nullptr;
    QToolButton* m_rates = nullptr;
    QString m_notListeningReason;
    QString m_blockedText;
    QTimer m_timer;
    bool m_shutDown = false;
    bool m_toldWhereWindowWent = false;
    std::function<bool()> m_trayAvailable = &QSystemTrayIcon::isSystemTrayAvailable;
    std::function<void()> m_onShutdown;
};

}  // namespace orq::gui
