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
#include <optional>

#include "gui/shell/AgentControl.h"
#include "gui/shell/GuiServices.h"
#include "gui/shell/Page.h"

class QAction;
class QLabel;
class QToolBar;
class QToolButton;
class QActionGroup;

namespace orq::gui {

class SplitterBar;
class TrayMenu;
class NavigationPanel;

// The toolbar's sections, in button order (Ctrl+1 to Ctrl+5); the navigation panel shows one.
inline constexpr int kSectionCount = 5;
inline constexpr int kSectionSettings = 0;
inline constexpr int kSectionProxy = 1;
inline constexpr int kSectionChains = 2;
inline constexpr int kSectionLogs = 3;
inline constexpr int kSectionHelp = 4;

// Creates a page; the pages of later parts plug in here.
using PageFactory = std::function<Page*(PageId page, const GuiServices& services, QWidget* parent)>;
Page* createStandardPage(PageId page, const GuiServices& services, QWidget* parent);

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
    bool showPage(PageId page);
    Page* page(PageId page) const { return m_pages.value(page); }
    Page* currentPage() const { return m_current; }
    std::optional<PageId> currentPageId() const;
    NavigationPanel* leftPanel() const { return m_left; }
    SplitterBar* splitterBar() const { return m_splitter; }
    int splitterX() const { return m_splitterX; }

    // A worker's message (through UiNotifier): carried out here or handed to the page
    // concerned. The answer is what a sent message returns (ShowPage: whether it was shown).
    bool notify(const ui::Message& message);
    // The once-a-second refresh of the tray icon and tooltip.
    void refreshTray();

    // The toolbar's actions: a section button (kSection...), EXIT, TURN ON/OFF.
    QAction* sectionAction(int section) const { return m_sectionActions.value(section); }
    QAction* exitAction() const { return m_exitAction; }
    QAction* turnAction() const { return m_turnAction; }
    TrayMenu* trayMenu() const { return m_trayMenu; }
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

public slots:
    // The toolbar's commands and the tray menu's.
    void chooseSection(int section);
    void turn();
    // Shown in normal state if minimised or hidden, then brought forward.
    void bringForward();
    void showSettings();
    void showProxies();
    void showChains();
    void showLogs();
    // The toolbar's rates: the TRAFFIC page.
    void showTraffic();
    void showHelp();
    void showAbout();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildToolbar();
    void buildPages();
    void buildTray();
    void layoutPanes();
    void splitterMoved(int offset);
    void showAgentState();
    void pressSection(int section);
    // A section button was checked without a click (a screen reader's toggle action).
    void sectionToggled(int section, bool on);
    // The window comes forward with the section and its page shown (the tray's page commands).
    void showFromTray(int section, PageId page);
    void relay(PageId page, const ui::Message& message, bool onlyVisible);
    // The status line: why all requests are blocked, else why the agent does not listen.
    void showNotListening(const QString& reason, const QString& blocked = {});
    void postToPage(PageId page, ui::Message message);

    GuiServices m_services;
    PageFactory m_factory;
    QToolBar* m_toolbar = nullptr;
    QList<QAction*> m_sectionActions;
    QAction* m_exitAction = nullptr;
    QAction* m_turnAction = nullptr;
    QActionGroup* m_sectionGroup = nullptr;
    NavigationPanel* m_left = nullptr;
    SplitterBar* m_splitter = nullptr;
    QWidget* m_client = nullptr;
    QWidget* m_pane = nullptr;
    QMap<PageId, Page*> m_pages;
    Page* m_current = nullptr;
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
