#include "ScreenshotTour.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScreen>
#include <QTreeWidget>

#include "pages/NavigationPanel.h"
#include "proxylist/FinderSourceDialog.h"
#include "proxylist/ProxyFinderPage.h"
#include "shell/MainWindow.h"
#include "shell/MessageBox.h"
#include "shell/TrayMenu.h"

namespace orq::gui {

namespace {
void settle(int ms = 200) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}
}  // namespace

void runScreenshotTour(MainWindow& window, const QString& directory) {
    QDir().mkpath(directory);
    window.showNormal();
    window.raise();
    settle(500);
    for (int section = 0; section < 5; ++section) {
        window.command(kToolSettings + section);
        for (const NavigationItem& item : navigationSection(section)) {
            window.leftPanel()->selectPage(item.page);
            settle();
            window.grab().save(QStringLiteral("%1/page-%2.png").arg(directory).arg(item.page));
        }
    }
    // The pages that have no other sizing owner, at the window's minimum and at a large size.
    const std::pair<int, int> sized[] = {{0, 354}, {2, 355}, {1, 356}, {1, 357},
                                         {3, 358}, {3, 353}, {4, 385}, {4, 387}};
    for (const auto& [section, page] : sized) {
        window.command(kToolSettings + section);
        window.leftPanel()->selectPage(page);
        for (const char* size : {"min", "large"}) {
            window.resize(QByteArray(size) == "min" ? window.minimumSize() : QSize(1250, 950));
            settle();
            window.grab().save(QStringLiteral("%1/%2-%3.png").arg(directory, size).arg(page));
        }
    }
    {
        MessageBox box(&window, QStringLiteral("WARNING"), QString(),
                       QStringLiteral("THIS PORT IS ALREADY USE BY SOME PROXY CHAIN."),
                       kIconMessage);
        box.show();
        settle();
        box.grab().save(directory + QStringLiteral("/message-box.png"));
        box.close();
        QuestionBox question(&window, QStringLiteral("WARNING"), QString(),
                             QStringLiteral("YOU DIDN'T APPLY ANY CHANGES.\nDO YOU WANT TO RESET "
                                            "THEM?\nTHIRD LINE OF THE QUESTION."),
                             kIconQuestion);
        question.show();
        settle();
        question.grab().save(directory + QStringLiteral("/answer-box.png"));
        question.close();
    }
    if (auto* finder = qobject_cast<ProxyFinderPage*>(window.page(kPageProxyFinder))) {
        auto editor = finder->createEditor(finder->addProposal());
        editor->show();
        settle();
        editor->grab().save(directory + QStringLiteral("/finder-source-editor.png"));
    }
    TrayMenu* menu = window.trayMenu();
    menu->popup(window.geometry().center());
    settle();
    menu->grab().save(directory + QStringLiteral("/tray-menu.png"));
    menu->hide();
    if (QScreen* screen = QApplication::primaryScreen())
        screen->grabWindow(0).save(directory + QStringLiteral("/screen.png"));
    window.shutdown();
}

}  // namespace orq::gui
