#include "HomePage.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

namespace orq::gui {

void openHomePage() {
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(kHomePageUrl)));
}

}  // namespace orq::gui
