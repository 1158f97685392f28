// What keyboard and screen-reader users meet: the toolbar's sections by Tab and shortcut,
// controls changed through their accessible actions, names and label relations as assistive
// tools read them, Tab orders that follow the layout, and a list that lets Tab leave.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include "GuiTestSupport.h"
#include "core/ChainStore.h"
#include "core/CountryTable.h"
#include "core/EventLogStore.h"
#include "core/ProxyStore.h"
#include "gui/browser/BrowserSettingsPage.h"
#include "gui/chains/ChainEditorDialog.h"
#include "gui/pages/CheckerSettingsPage.h"
#include "gui/pages/LogPage.h"
#include "gui/pages/LogSettingsPage.h"
#include "gui/proxylist/ExportDialog.h"
#include "gui/proxylist/FinderSourceDialog.h"
#include "gui/proxylist/ProxyEditDialog.h"
#include "gui/proxylist/ProxyFilterDialog.h"
#include "gui/proxylist/ProxyListPage.h"
#include "gui/proxylist/ProxyTableModel.h"
#include "gui/shell/IpAddressEdit.h"
#include "gui/shell/ListControl.h"
#include "gui/shell/LogList.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/MessageBox.h"
#include "gui/shell/NavigationPanel.h"
#include "gui/shell/NumberEdit.h"
#include "support/MessageSinks.h"

using namespace orq;
using namespace orq::gui;
using namespace orq::gui::test;

namespace {

QString accessibleText(QObject* object, QAccessible::Text kind = QAccessible::Name) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    return iface ? iface->text(kind) : QString();
}

// The label an assistive tool reports for the control, through the label relation.
QString labelledBy(QWidget* control) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(control);
    if (!iface) return {};
    for (const auto& relation : iface->relations(QAccessible::Label))
        if (relation.first) return relation.first->text(QAccessible::Name);
    return {};
}

// What an assistive tool's toggle action does to a check box, radio or toolbar button.
void toggleAsAScreenReaderDoes(QWidget* control) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(control);
    QVERIFY(iface);
    QAccessibleActionInterface* actions = iface->actionInterface();
    QVERIFY(actions);
    QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    actions->doAction(QAccessibleActionInterface::toggleAction());
}

// The widgets Tab visits from `first`, in order, until it comes back or leaves `top`.
QList<QWidget*> tabChain(QWidget* top, QWidget* first, int most = 60) {
    QList<QWidget*> chain;
    QWidget* w = first;
    for (int i = 0; i < most && w; ++i) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(top)) chain << w;
        w = w->nextInFocusChain();
        if (w == first) break;
    }
    return chain;
}

using orq::test::QuietSink;

// A page that stands in for those needing the whole agent.
class PlainPage : public Page {
public:
    PlainPage(PageId page, QWidget* parent) : Page(page, QSize(200, 200), parent) {}
};

}  // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<EventLogStore> m_events;
    std::unique_ptr<RecordingAgent> m_agent;
    std::unique_ptr<MainWindow> m_window;

    void makeWindow() {
        GuiServices services;
        services.settings = m_settings.get();
        services.events = m_events.get();
        services.agent = m_agent.get();
        auto factory = [](PageId page, const GuiServices& s, QWidget* parent) -> Page* {
            if (page == PageId::ProxyList || page == PageId::Chains || page == PageId::ProxyFinder)
                return new PlainPage(page, parent);
            return createStandardPage(page, s, parent);
        };
        m_window = std::make_unique<MainWindow>(services, factory);
        m_window->startUp();
    }
    QAbstractButton* toolButton(QAction* action) {
        auto* toolbar = m_window->findChild<QToolBar*>();
        return qobject_cast<QAbstractButton*>(toolbar->widgetForAction(action));
    }
    QAbstractButton* sectionButton(int section) {
        return toolButton(m_window->sectionAction(section));
    }

private slots:
    void init() {
        m_settings = defaultSettings();
        m_events = std::make_unique<EventLogStore>(*m_settings);
        m_agent = std::make_unique<RecordingAgent>(*m_settings);
        MessageBoxHook::activate();
        MessageBoxHook::clear();
    }
    void cleanup() {
        m_window.reset();
        MessageBoxHook::deactivate();
    }

    // Each section button is a Tab stop with a name and a shortcut its tooltip shows.
    void toolbarSectionsByTabAndShortcut() {
        makeWindow();
        for (int section = 0; section < 5; ++section) {
            QAbstractButton* button = sectionButton(section);
            QVERIFY(button);
            QVERIFY(button->focusPolicy() & Qt::TabFocus);
            QVERIFY(!accessibleText(button).isEmpty());
            const QKeySequence keys(Qt::CTRL | Qt::Key(Qt::Key_1 + section));
            QCOMPARE(m_window->sectionAction(section)->shortcut(), keys);
            QVERIFY2(button->toolTip().contains(keys.toString(QKeySequence::NativeText)),
                     qPrintable(button->toolTip()));
        }
        QVERIFY(toolButton(m_window->exitAction())->focusPolicy() & Qt::TabFocus);
        // The section buttons come first in the window's Tab order.
        const QList<QWidget*> chain = tabChain(m_window.get(), sectionButton(kSectionSettings));
        QCOMPARE(chain.value(1), sectionButton(kSectionProxy));
        // The shortcut chooses the section.
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        QTest::keyClick(m_window.get(), Qt::Key_4, Qt::ControlModifier);
        QTRY_COMPARE(m_window->leftPanel()->currentSection(), 3);
        QCOMPARE(m_window->currentPageId(), PageId::Log);
    }

    // A screen reader's toggle action reaches the program, not only the control.
    void toggleActionsChangeTheProgram() {
        makeWindow();
        toggleAsAScreenReaderDoes(sectionButton(kSectionChains));
        QTRY_COMPARE(m_window->leftPanel()->currentSection(), 2);
        QVERIFY(m_window->sectionAction(kSectionChains)->isChecked());
        // Toggling the chosen section off leaves it chosen.
        toggleAsAScreenReaderDoes(sectionButton(kSectionChains));
        QVERIFY(m_window->sectionAction(kSectionChains)->isChecked());
        QCOMPARE(m_window->leftPanel()->currentSection(), 2);

        LogSettingsPage logSettings(*m_settings);
        QVERIFY(!logSettings.applyButton()->isEnabled());
        toggleAsAScreenReaderDoes(logSettings.eventBox(1));  // ERRORS
        QVERIFY(logSettings.dirty());
        QVERIFY(logSettings.applyButton()->isEnabled());

        CountryTable countries;
        const std::string rows = "276; DE; DEU; Germany\n";
        countries.loadFromTexts(&rows, &rows);
        FinderSourceDialog source(countries, 3);
        source.ipPortFormat()->setChecked(true);
        toggleAsAScreenReaderDoes(source.ipPortFormat());  // nothing: a radio stays on
        toggleAsAScreenReaderDoes(source.columnFormat());
        QVERIFY(source.columnFormat()->isChecked());
        QVERIFY(source.ipColumnEdit()->isEnabled());
        QCOMPARE(source.ipColumnEdit()->text(), QString("1"));
    }

    void namesAndLabelsAsAssistiveToolsReadThem() {
        makeWindow();
        QCOMPARE(accessibleText(m_window->leftPanel()->tree()), QString("PAGES"));

        struct Named {
            QWidget* control;
            const char* name;
            const char* label;  // the label relation, or nullptr when no label is shown
        };
        CheckerSettingsPage checker(*m_settings, m_agent.get());
        LogSettingsPage logSettings(*m_settings);
        LogPage log(*m_settings, *m_events);
        const Named named[] = {
            {checker.scriptUrl(), "PROXY CHECKER SCRIPT URL", "PROXY CHECKER SCRIPT URL"},
            {checker.checkerLogin(), "LOGIN", "LOGIN"},
            {checker.checkerPassword(), "PASSWORD", "PASSWORD"},
            {checker.threadsEdit(), "CHECK THREADS NUMBER", "CHECK THREADS NUMBER"},
            {checker.timeoutEdit(), "PROXY CHECKING TIMEOUT", "PROXY CHECKING TIMEOUT"},
            {checker.judgesEdit(), "JUDGES", "JUDGES"},
            {checker.checksAtOnceEdit(), "CHECKS AT ONCE", "CHECKS AT ONCE"},
            {checker.tunnelPort(), "TUNNEL PORT", "PORT"},
            {checker.tunnelLogin(), "TUNNEL LOGIN", "LOGIN"},
            {checker.tunnelPassword(), "TUNNEL PASSWORD", "PASSWORD"},
            {logSettings.limitEdit(), "LIMIT LOGS SIZE TO", "LIMIT LOGS SIZE TO:"},
            {log.list(), "EVENTS", nullptr},
            {log.searchEdit(), "FIND TEXT", nullptr},
        };
        for (const Named& n : named) {
            QCOMPARE(accessibleText(n.control), QString::fromLatin1(n.name));
            if (n.label) QCOMPARE(labelledBy(n.control), QString::fromLatin1(n.label));
        }
        // Drop-down lists are named by their label (their own name is the chosen item).
        QCOMPARE(labelledBy(log.originFilter()), QString("REQUESTS SHOWN"));
        QCOMPARE(labelledBy(log.clearKind()), QString("EVENTS TO CLEAR"));
        ExportDialog exportDialog(ExportSettings{});
        QCOMPARE(labelledBy(exportDialog.separatorList()),
                 QString("FIELDS SEPARATOR  (FOR *.TXT FORMAT ONLY)"));
        auto* browser = static_cast<BrowserSettingsPage*>(m_window->page(PageId::BrowserSettings));
        QCOMPARE(labelledBy(browser->referrerCombo()), QString("CHANGE REFERRER INFORMATION TO:"));
        QCOMPARE(labelledBy(browser->browserCombo()), QString("IDENTIFY BROWSER AS:"));
        QCOMPARE(labelledBy(browser->osCombo()), QString("IDENTIFY COMPUTER OS AS:"));
        // The listen port and the chain timeout, on the pages the window made.
        auto* general = m_window->page(PageId::Settings);
        auto* port = general->findChild<NumberEdit*>();
        QCOMPARE(accessibleText(port), QString("LISTEN PORT"));
        QCOMPARE(labelledBy(port), QString("LISTEN PORT:"));
        auto* timeout = m_window->page(PageId::ChainSettings)->findChild<NumberEdit*>();
        QCOMPARE(accessibleText(timeout), QString("PROXY CHAIN TIMEOUT"));

        // The filter dialog: the IP MASK field reports what it shows; the tick cells and the
        // untitled header are named.
        CountryTable countries;
        const std::string rows = "276; DE; DEU; Germany\n250; FR; FRA; France\n";
        countries.loadFromTexts(&rows, &rows);
        ProxyFilterDialog filter(countries, 3);
        ProxyFilter wide;
        wide.locations = ",FR,";
        filter.setFilter(wide);
        QCOMPARE(filter.ipMaskEdit()->text(), QString("255.255.255.255"));
        QCOMPARE(accessibleText(filter.ipMaskEdit(), QAccessible::Value),
                 QString("255.255.255.255"));
        // The placeholder "0.0.0.0" is no description of a field that shows another address.
        QVERIFY(!accessibleText(filter.ipMaskEdit(), QAccessible::Description).contains("0.0"));
        QCOMPARE(filter.typeList()->topLevelItem(0)->data(0, Qt::AccessibleTextRole).toString(),
                 filter.typeList()->topLevelItem(0)->text(2));
        QCOMPARE(filter.typeList()->headerItem()->data(0, Qt::AccessibleTextRole).toString(),
                 QString("SELECTED"));
        // The chosen countries come first.
        QCOMPARE(filter.locationList()->topLevelItem(0)->text(2), QString("France"));
        QCOMPARE(filter.locationList()->topLevelItem(1)->text(2), QString("Germany"));
        QCOMPARE(filter.filter().locations, std::string(",FR,"));
    }

    // Tab follows the layout: the types before their login, the chain's DEFAULT box before OK
    // (and the read-only id no stop), the log's search before its list.
    void tabOrdersFollowTheLayout() {
        Proxy record;
        record.types = kTypeSocks5Auth;
        ProxyEditDialog proxy(record, QStringLiteral("NEW"), true, false);
        proxy.show();
        QList<QWidget*> chain = tabChain(&proxy, proxy.ipEdit());
        QVERIFY(chain.indexOf(proxy.typeBox(5)) >= 0);
        QVERIFY(chain.indexOf(proxy.typeBox(0)) < chain.indexOf(proxy.loginEdit()));
        QVERIFY(chain.indexOf(proxy.typeBox(5)) < chain.indexOf(proxy.loginEdit()));
        QVERIFY(chain.indexOf(proxy.loginEdit()) < chain.indexOf(proxy.passwordEdit()));
        QVERIFY(chain.indexOf(proxy.passwordEdit()) < chain.indexOf(proxy.okButton()));

        QTemporaryDir dir;
        QuietSink sink;
        ProxyStore proxies(dir.path().toStdString(), sink);
        ChainStore chains(dir.path().toStdString(), sink, proxies);
        const ChainPtr c =
            chains.addNewChain("CHAIN", 40000, kChainStopped, kTypeHttp, 0, 0, 1, 1, 0, {});
        ChainEditorDialog editor(chains, proxies, *m_settings, c, QStringLiteral("1"));
        editor.show();
        chain = tabChain(&editor, editor.nameEdit());
        QVERIFY(!chain.contains(editor.idEdit()));
        QVERIFY(chain.indexOf(editor.defaultBox()) >= 0);
        QVERIFY(chain.indexOf(editor.defaultBox()) < chain.indexOf(editor.okButton()));
        QVERIFY(chain.indexOf(editor.okButton()) < chain.indexOf(editor.cancelButton()));

        LogPage log(*m_settings, *m_events);
        log.show();
        chain = tabChain(&log, log.searchEdit());
        QVERIFY(chain.indexOf(log.list()) > 0);
        QVERIFY(chain.indexOf(log.searchEdit()) < chain.indexOf(log.list()));
    }

    // Tab leaves the proxy list (the arrows move in it); SET FILTER comes before the list.
    void tabLeavesTheProxyList() {
        QTemporaryDir dir;
        QuietSink sink;
        ProxyStore proxies(dir.path().toStdString(), sink);
        ChainStore chains(dir.path().toStdString(), sink, proxies);
        for (int i = 1; i <= 3; ++i) {
            Proxy p;
            p.host = "10.0.0." + std::to_string(i);
            p.port = 80;
            proxies.addNew(p);
        }
        CountryTable countries;
        ProxyListPage::Services s;
        s.settings = m_settings.get();
        s.proxies = &proxies;
        s.chains = &chains;
        s.countries = &countries;
        ProxyListPage page(s);
        page.resize(800, 400);
        page.show();
        page.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        QVERIFY(!page.table()->tabKeyNavigation());
        const QList<QWidget*> chain = tabChain(&page, page.setFilterButton());  // SET FILTER
        QVERIFY(chain.indexOf(page.table()) > 0);
        QVERIFY(chain.indexOf(page.table()) < chain.indexOf(page.addButton()));  // ADD
        page.table()->setFocus();
        page.table()->setCurrentIndex(page.model()->index(0, 0));
        QTest::keyClick(page.table(), Qt::Key_Down);
        QCOMPARE(page.table()->currentIndex().row(), 1);
        QTest::keyClick(page.table(), Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != page.table());
    }
};

QTEST_MAIN(AccessibilityTest)
#include "AccessibilityTest.moc"
