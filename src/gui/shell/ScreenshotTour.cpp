#include "ScreenshotTour.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScreen>
#include <QTreeWidget>

#include "gui/shell/MainWindow.h"
#include "gui/shell/MessageBox.h"
#include "gui/shell/NavigationPanel.h"
#include "gui/shell/TrayMenu.h"

namespace orq::gui {

namespace {
void settle(int ms = 200) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The page's part of a screenshot's file name.
QString fileName(PageId page) {
    switch (page) {
        case PageId::Settings:
            return QStringLiteral("settings");
        case PageId::BrowserSettings:
            return QStringLiteral("browser-settings");
        case PageId::ProxyList:
            return QStringLiteral("proxy-list");
        case PageId::ProxyFinder:
            return QStringLiteral("proxy-finder");
        case PageId::Scheduler:
            return QStringLiteral("scheduler");
        case PageId::CheckerSettings:
            return QStringLiteral("checker-settings");
        case PageId::Chains:
            return QStringLiteral("chains");
        case PageId::Rules:
            return QStringLiteral("rules");
        case PageId::ChainSettings:
            return QStringLiteral("chain-settings");
        case PageId::Log:
            return QStringLiteral("log");
        case PageId::Traffic:
            return QStringLiteral("traffic");
        case PageId::LogSettings:
            return QStringLiteral("log-settings");
        case PageId::Help:
            return QStringLiteral("help");
        case PageId::About:
            return QStringLiteral("about");
    }
    return QStringLiteral("page");
}
}  // namespace

void runScreenshotTour(MainWindow& window, const QString& directory) {
    QDir().mkpath(directory);
    window.showNormal();
    window.raise();
    settle(500);
    for (int section = 0; section < kSectionCount; ++section) {
        window.chooseSection(section);
        for (const NavigationItem& item : navigationSection(section)) {
            window.leftPanel()->selectPage(item.page);
            settle();
            window.grab().save(
                QStringLiteral("%1/page-%2.png").arg(directory, fileName(item.page)));
        }
    }
    // The pages that have no other sizing owner, at the window's minimum and at a large size.
    const std::pair<int, PageId> sized[] = {
        {kSectionSettings, PageId::Settings}, {kSectionChains, PageId::ChainSettings},
        {kSectionProxy, PageId::Scheduler},   {kSectionProxy, PageId::CheckerSettings},
        {kSectionLogs, PageId::LogSettings},  {kSectionLogs, PageId::Log},
        {kSectionHelp, PageId::Help},         {kSectionHelp, PageId::About}};
    for (const auto& [section, page] : sized) {
        window.chooseSection(section);
        window.leftPanel()->selectPage(page);
        for (const char* size : {"min", "large"}) {
            window.resize(QByteArray(size) == "min" ? window.minimumSize() : QSize(1250, 950));
            settle();
            window.grab().save(QStringLiteral("%1/%2-%3.png")
                                   .arg(directory, QString::fromLatin1(size), fileName(page)));
        }
    }
    {
        MessageBox box(&window, QStringLiteral("WARNING"), QString(),
                       QStringLiteral("THIS PORT IS ALREADY USE BY SOME PROXY CHAIN."),
                       ProgramIcon::Message);
        box.show();
        settle();
        box.grab().save(directory + QStringLiteral("/message-box.png"));
        box.close();
        QuestionBox question(&window, QStringLiteral("WARNING"), QString(),
                             QStringLiteral("YOU DIDN'T APPLY ANY CHANGES.\nDO YOU WANT TO RESET "
                                            "THEM?\nTHIRD LINE OF THE QUESTION."),
                             ProgramIcon::Question);
        question.show();
        settle();
        question.grab().save(directory + QStringLiteral("/answer-box.png"));
        question.close();
    }
    for (int section = 0; section < kSectionCount; ++section) {
        for (const NavigationItem& item : navigationSection(section)) {
            Page* page = window.page(item.page);
            std::unique_ptr<QWidget> dialog = page ? page->sampleDialog() : nullptr;
            if (!dialog) continue;
            dialog->show();
            settle();
            dialog->grab().save(
                QStringLiteral("%1/dialog-%2.png").arg(directory, fileName(item.page)));
        }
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
