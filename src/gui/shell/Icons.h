#pragma once
// The program's icons, and the toolbar images.

#include <QIcon>
#include <QString>

namespace orq::gui {

enum class ProgramIcon { Program, Message, Question, TrayWorking, TrayOff, TrayPartial };

QIcon programIcon(ProgramIcon which);
// Toolbar image by name: "settings", "proxy", "chains", "logs", "help", "exit", "on", "off".
QIcon toolbarIcon(const QString& name);

}  // namespace orq::gui
