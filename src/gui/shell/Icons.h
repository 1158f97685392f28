#pragma once
// The program's icons by their resource numbers, and the toolbar images.

#include <QIcon>
#include <QString>

namespace orq::gui {

inline constexpr int kIconProgram = 200;
inline constexpr int kIconTrayWorking = 203;
inline constexpr int kIconTrayOff = 204;
inline constexpr int kIconTrayPartial = 205;

// 200 program, 201 message, 202 question, 203/204/205 tray; a null icon for other numbers.
QIcon programIcon(int number);
// Toolbar image by name: "settings", "proxy", "chains", "logs", "help", "exit", "on", "off".
QIcon toolbarIcon(const QString& name);

}  // namespace orq::gui
