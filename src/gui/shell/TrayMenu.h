#pragma once
// The tray icon's menu: a title band, the page commands, EXIT, TURN ON/OFF and HOME PAGE,
// drawn by its own style (gradient title, etched separators, a blue link item).

#include <QMenu>
#include <QProxyStyle>

namespace orq::gui {

// Tray menu command numbers.
enum TrayCommand {
    kTraySettings = 300,
    kTrayProxies = 301,
    kTrayChains = 302,
    kTrayLogs = 303,
    kTrayAbout = 304,
    kTrayHelp = 305,
    kTrayExit = 306,
    kTrayShowWindow = 309,
    kTrayTurn = 310,
    kTrayHomePage = 73,
};

inline constexpr const char* kTrayTitle = "ORVANDELQUISTRAM";
inline constexpr const char* kTrayLink = "HOME PAGE";

class TrayMenuStyle : public QProxyStyle {
    Q_OBJECT
public:
    TrayMenuStyle();
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
};

class TrayMenu : public QMenu {
    Q_OBJECT
public:
    explicit TrayMenu(QWidget* parent = nullptr);

    QAction* action(int command) const;
    // "TURN " followed by " - OFF" while the agent is on, " - ON" while it is off.
    void setAgentOn(bool on);

signals:
    void command(int id);

private:
    TrayMenuStyle* m_style;
};

}  // namespace orq::gui
