#include "Icons.h"

namespace orq::gui {

QIcon programIcon(int number) {
    switch (number) {
        case 200: {
            QIcon icon(QStringLiteral(":/icons/app-48.png"));
            icon.addFile(QStringLiteral(":/icons/app-16.png"));
            return icon;
        }
        case 201:
            return QIcon(QStringLiteral(":/icons/msg-info.png"));
        case 202:
            return QIcon(QStringLiteral(":/icons/msg-question.png"));
        case kIconTrayWorking:
            return QIcon(QStringLiteral(":/icons/tray-working.png"));
        case kIconTrayOff:
            return QIcon(QStringLiteral(":/icons/tray-off.png"));
        case kIconTrayPartial:
            return QIcon(QStringLiteral(":/icons/tray-partial.png"));
        default:
            return {};
    }
}

QIcon toolbarIcon(const QString& name) {
    return QIcon(QStringLiteral(":/icons/tb-%1.png").arg(name));
}

}  // namespace orq::gui
