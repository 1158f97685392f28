#include "GuiMessageSink.h"

#include <QCoreApplication>
#include <QThread>

#include "gui/shell/MessageBox.h"

namespace orq::gui {

void GuiMessageSink::showMessage(const std::string& title, const std::string& text) {
    const QString t = QString::fromLatin1(title.c_str());
    const QString m = QString::fromLatin1(text.c_str());
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        orq::gui::showMessage(m_parent, t, QString(), m, ProgramIcon::Message);
        return;
    }
    // A worker never waits for the box: the GUI thread may itself be waiting for that worker.
    QPointer<QWidget> parent = m_parent;
    QMetaObject::invokeMethod(
        app,
        [parent, t, m] { orq::gui::showMessage(parent, t, QString(), m, ProgramIcon::Message); },
        Qt::QueuedConnection);
}

}  // namespace orq::gui
