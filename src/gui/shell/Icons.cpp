#include "Icons.h"

namespace orq::gui {

QIcon programIcon(ProgramIcon which) {
    switch (which) {
        case ProgramIcon::Program: {
            QIcon icon(QStringLiteral(":/icons/app-48.png"));
            icon.addFile(QStringLiteral(":/icons/app-16.png"));
            return icon;
        }
        case ProgramIcon::Message:
            return QIcon(QStringLiteral(":/icons/msg-info.png"));
        case ProgramIcon::Question:
            return QIcon(QStringLiteral(":/icons/msg-question.png"));
        case ProgramIcon::TrayWorking:
            return QIcon(QStringLiteral(":/icons/tray-working.png"));
        case ProgramIcon::TrayOff:
            return QIcon(QStringLiteral(":/icons/tray-off.png"));
        case ProgramIcon::TrayPartial:
            return QIcon(QStringLiteral(":/icons/tray-partial.png"));
    }
    return {};
}

QIcon toolbarIcon(const QString& name) {
    return QIcon(QStringLiteral(":/icons/tb-%1.png").arg(name));
}

}  // namespace orq::gui
