#pragma once
// The tray icon's menu: a title band, the page commands, EXIT, TURN ON/OFF and HOME PAGE,
// drawn by its own style (gradient title, etched separators, a blue link item).

#include <QMenu>
#include <QProxyStyle>

namespace orq::gui {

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
    // The menu's commands; the main window wires each to its slot.
    struct Actions {
        QAction* settings = nullptr;
        QAction* proxies = nullptr;
        QAction* chains = nullptr;
        QAction* logs = nullptr;
        QAction* about = nullptr;
        QAction* help = nullptr;
        QAction* exit = nullptr;
        QAction* turn = nullptr;
        QAction* homePage = nullptr;
    };

    explicit TrayMenu(QWidget* parent = nullptr);

    const Actions& commands() const { return m_actions; }
    // "TURN " followed by " - OFF" while the agent is on, " - ON" while it is off.
    void setAgentOn(bool on);

private:
    TrayMenuStyle* m_style;
    Actions m_actions;
};

}  // namespace orq::gui
