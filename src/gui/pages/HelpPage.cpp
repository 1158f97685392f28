#include "HelpPage.h"

#include <QFile>
#include <QHeaderView>
#include <QPrintDialog>
#include <QPrinter>
#include <QSplitter>
#include <QTextBrowser>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace orq::gui {

QList<HelpTopic> parseHelpContents(const QString& text) {
    QList<HelpTopic> topics;
    for (const QString& raw : text.split(u'\n')) {
        QString line = raw;
        if (line.endsWith(u'\r')) line.chop(1);
        int level = 0;
        while (level < line.size() && line[level] == u'\t') ++level;
        const QString body = line.mid(level).trimmed();
        if (body.isEmpty() || body.startsWith(u'#')) continue;
        const qsizetype bar = body.indexOf(u'|');
        if (bar <= 0 || bar == body.size() - 1) continue;
        const QString file = body.mid(bar + 1).trimmed();
        // Only plain page names inside the help folder are followed.
        if (file.contains(u'/') || file.contains(u'\\') || file.contains(QStringLiteral("..")))
            continue;
        topics.append({level, body.left(bar).trimmed(), file});
    }
    return topics;
}

HelpPage::HelpPage(QWidget* parent) : Page(PageId::Help, QSize(400, 400), parent) {
    m_tools = new QToolBar(this);
    m_contents = new QTreeWidget(this);
    m_contents->setHeaderHidden(true);
    m_contents->setAccessibleName(QStringLiteral("HELP CONTENTS"));
    m_browser = new QTextBrowser(this);
    m_browser->setOpenExternalLinks(true);
    m_browser->setSearchPaths({QString::fromLatin1(kHelpRoot)});

    auto* split = new QSplitter(this);
    split->addWidget(m_contents);
    split->addWidget(m_browser);
    split->setSizes({250, 400});
    split->setStretchFactor(1, 1);

    QAction* back =
        m_tools->addAction(style()->standardIcon(QStyle::SP_ArrowBack), QStringLiteral("BACK"));
    // The desktop theme's icons where it has them, else the program's own house and printer.
    QAction* homeAction = m_tools->addAction(
        QIcon::fromTheme(QStringLiteral("go-home"), QIcon(QStringLiteral(":/icons/help-home.png"))),
        QStringLiteral("HOME"));
    QAction* printAction =
        m_tools->addAction(QIcon::fromTheme(QStringLiteral("document-print"),
                                            QIcon(QStringLiteral(":/icons/help-print.png"))),
                           QStringLiteral("PRINT"));
    m_tools->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    back->setEnabled(false);
    connect(back, &QAction::triggered, m_browser, &QTextBrowser::backward);
    connect(m_browser, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
    connect(homeAction, &QAction::triggered, this, &HelpPage::home);
    connect(printAction, &QAction::triggered, this, &HelpPage::print);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_tools);
    layout->addWidget(split);

    QFile toc(QString::fromLatin1(kHelpRoot) + QStringLiteral("Table of Contents.txt"));
    if (!toc.open(QIODevice::ReadOnly)) return;  // no help shipped: the page stays empty
    QList<QTreeWidgetItem*> parents;
    for (const HelpTopic& t : parseHelpContents(QString::fromUtf8(toc.readAll()))) {
        const int level = std::min<int>(t.level, int(parents.size()));
        parents.resize(level);
        auto* item =
            level == 0 ? new QTreeWidgetItem(m_contents) : new QTreeWidgetItem(parents.back());
        item->setText(0, t.title);
        item->setData(0, Qt::UserRole, t.file);
        parents.append(item);
    }
    m_contents->expandAll();
    // The contents follow the page shown, whether a topic, a link, BACK or HOME showed it.
    connect(m_browser, &QTextBrowser::sourceChanged, this, [this](const QUrl& url) {
        const QString file = url.fileName();
        for (QTreeWidgetItemIterator it(m_contents); *it; ++it) {
            if ((*it)->data(0, Qt::UserRole).toString() == file) {
                m_contents->setCurrentItem(*it);
                return;
            }
        }
        m_contents->clearSelection();
    });
    connect(m_contents, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        m_browser->setSource(QUrl(QStringLiteral("qrc") + QString::fromLatin1(kHelpRoot) +
                                  item->data(0, Qt::UserRole).toString()));
    });
    home();
    m_ready = true;
}

void HelpPage::home() {
    m_browser->setSource(QUrl(QStringLiteral("qrc") + QString::fromLatin1(kHelpRoot) +
                              QString::fromLatin1(kHelpHome)));
}

void HelpPage::print() {
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() == QDialog::Accepted) m_browser->print(&printer);
}

}  // namespace orq::gui
