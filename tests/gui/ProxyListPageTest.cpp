// The proxy list page: columns, colours and sorting; ADD, MODIFY, DUPLICATE, DELETE and
// DELETE ALL with their questions and chain warnings; the view filter; import, paste and
// export through real files; checks through real tinyproxy and microsocks with the checker
// script server, abort, and deleting or importing while a check runs.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <array>
#include <fstream>

#include "GuiTestSupport.h"
#include "NumberTyping.h"
#include "checking/CheckPeers.h"
#include "checking/ProxyCheckThread.h"
#include "checking/ProxyChecker.h"
#include "core/ChainStore.h"
#include "core/CountryTable.h"
#include "core/ProxyFactsStore.h"
#include "core/ProxyStore.h"
#include "gui/proxylist/ExportDialog.h"
#include "gui/proxylist/ImportDialog.h"
#include "gui/proxylist/ProxyEditDialog.h"
#include "gui/proxylist/ProxyFilterDialog.h"
#include "gui/proxylist/ProxyListPage.h"
#include "gui/proxylist/ProxySummaryBar.h"
#include "gui/proxylist/ProxyTableModel.h"
#include "gui/shell/GuiUiNotifier.h"
#include "gui/shell/IpAddressEdit.h"
#include "gui/shell/ListControl.h"
#include "gui/shell/MessageBox.h"
#include "gui/shell/NumberEdit.h"
#include "proxylist/ProxyBatch.h"

using namespace orq;
using namespace orq::gui;
using namespace orq::test;
using orq::gui::test::typeNumber;

namespace {

// Only the text is kept, without the title, so these comparisons do not notice a changed title.
QStringList messages() {
    QStringList out;
    for (const auto& m : MessageBoxHook::shown()) out << m.message;
    return out;
}

// Fields that are not passed keep the values Proxy gives them; the result is a plain value that a
// test can still change before it is added to the store.
Proxy proxyFields(const std::string& host, uint32_t port, uint8_t state = kProxyUnknown,
                  uint16_t types = 0, uint32_t responseTime = 0) {
    Proxy p;
    p.host = host;
    p.port = port;
    p.state = state;
    p.types = types;
    p.responseTime = responseTime;
    return p;
}

// Everything a page needs, in a temporary data directory, with a check run whose reports
// reach the page as they do in the program.
struct PageFixture {
    PageFixture() {
        settings->checkProxiesAutomatically = 0;
        settings->installDir = dir.path();
        settings->checkTimeout = 3;
        settings->checkerThreads = 3;
        const std::string rows = "276; DE; DEU; Germany\n250; FR; FRA; France\n";
        countries.loadFromTexts(&rows, &rows);
        proxies.setChainStore(&chains);
        ProxyListPage::Services s;
        s.settings = settings.get();
        s.proxies = &proxies;
        s.chains = &chains;
        s.countries = &countries;
        s.checkRun = &run;
        s.notifier = &notifier;
        s.facts = &facts;
        page = std::make_unique<ProxyListPage>(s);
        page->resize(800, 500);
    }
    ~PageFixture() {
        run.abort();
        run.wait();
        QCoreApplication::processEvents();
    }
    // Relays what the main window relays to the page.
    bool relay(const ui::Message& message) {
        if (page) page->handleMessage(message);
        return true;
    }
    void select(const std::vector<int>& rows) {
        auto* sel = page->table()->selectionModel();
        sel->clearSelection();
        for (int r : rows)
            sel->select(page->model()->index(r, 0),
                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    int rowOfPort(uint16_t port) const {
        for (int r = 0; r < page->model()->rowCount(); ++r)
            if (page->cellText(r, kColPort) == QString::number(port)) return r;
        return -1;
    }
    int rowOfHost(const QString& host) const {
        for (int r = 0; r < page->model()->rowCount(); ++r)
            if (page->cellText(r, kColIp) == host) return r;
        return -1;
    }

    TempDir dir;
    std::unique_ptr<Settings> settings = orq::gui::test::defaultSettings();
    StderrMessageSink sink;
    ProxyStore proxies{dir.path(), sink};
    ChainStore chains{dir.path(), sink, proxies};
    CountryTable countries;
    ProxyFactsStore facts;
    checking::ProxyChecker checker{*settings, countries, nullptr};
    QObject context;
    GuiUiNotifier notifier{&context, [this](const ui::Message& m) { return relay(m); }};
    checking::ProxyCheckRun run{*settings, checker, notifier, &proxies};
    std::unique_ptr<ProxyListPage> page;
};

}  // namespace

class ProxyListPageTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        MessageBoxHook::activate();
        MessageBoxHook::clear();
    }
    void cleanup() { MessageBoxHook::deactivate(); }

    // A page shown again (or repainted for a worker) keeps a selection of many proxies:
    // DELETE then asks about all of them.
    void selectionOfManySurvivesARepaint() {
        PageFixture f;
        for (int i = 0; i < 300; ++i) {
            Proxy p;
            p.host = "10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1);
            p.port = 8080;
            p.types = kTypeHttp;
            f.proxies.addNew(p);
        }
        f.page->refresh();
        const int rows = f.page->model()->rowCount();
        QVERIFY(rows >= 300);
        auto* sel = f.page->table()->selectionModel();
        sel->select(QItemSelection(f.page->model()->index(10, 0),
                                   f.page->model()->index(259, kProxyColumnCount - 1)),
                    QItemSelectionModel::ClearAndSelect);
        QCOMPARE(f.page->selection().size(), size_t(250));
        f.page->handleMessage(ui::ProxyListChanged{});
        QCOMPARE(f.page->selection().size(), size_t(250));
        MessageBoxHook::queueAnswer(false);
        f.page->deleteProxies();
        QCOMPARE(messages().last(),
                 QStringLiteral("ARE YOU SURE YOU WANT TO DELETE 250 PROXY(IES)?"));
    }

    // The columns of what the checks measure show while the options that measure it are on;
    // a row's tooltip gives its figures.
    void measuredColumnsAndTooltip() {
        PageFixture f;
        f.proxies.addNew(proxyFields("10.0.0.1", 80, kProxyGood, kTypeHttp, 100));
        f.facts.update(factsKey("10.0.0.1", 80), [](ProxyFacts& facts) {
            facts.speedKiBs = 640;
            facts.site = SiteResult::Captcha;
            facts.add({1700000000, true, 100, 640});
        });
        f.page->refresh();
        for (int c : {kColKiBs, kColUptime, kColSite}) QVERIFY(f.page->table()->isColumnHidden(c));
        f.settings->speedTestUrl = std::string("http://127.0.0.1:9/big");
        f.settings->siteTestUrl = std::string("http://127.0.0.1:9/");
        f.settings->checkHistory = 1;
        f.page->refresh();
        for (int c : {kColKiBs, kColUptime, kColSite}) QVERIFY(!f.page->table()->isColumnHidden(c));
        QCOMPARE(f.page->cellText(0, kColKiBs), QStringLiteral("640"));
        QCOMPARE(f.page->cellText(0, kColUptime), QStringLiteral("100%"));
        QCOMPARE(f.page->cellText(0, kColSite), QStringLiteral("CAPTCHA"));
        const QString tip =
            f.page->model()->data(f.page->model()->index(0, kColIp), Qt::ToolTipRole).toString();
        QVERIFY2(tip.contains(QStringLiteral("SPEED: 640 KB/S")), qPrintable(tip));
        QVERIFY(tip.contains(QStringLiteral("UPTIME: 100% OF THE LAST 1 CHECKS")));
    }

    // The speed cell says the response time in milliseconds; the top row sums the list up
    // by state, speed class and country, and shows it all on a click.
    void responseTimesAndTheListAtAGlance() {
        PageFixture f;
        QCOMPARE(f.page->summaryBar()->text(), QStringLiteral("NO PROXIES LISTED"));
        const struct {
            const char* host;
            uint8_t state;
            uint32_t ms;
            const char* country;
        } proxies[] = {{"10.0.0.1", kProxyGood, 1234, "Germany"},
                       {"10.0.0.2", kProxyGood, 4500, "Germany"},
                       {"10.0.0.3", kProxyBad, 0, "France"},
                       {"10.0.0.4", kProxyUnknown, 13000, ""}};
        for (const auto& p : proxies) {
            Proxy fields = proxyFields(p.host, 80, p.state, kTypeHttp, p.ms);
            fields.locationName = p.country;
            f.proxies.addNew(fields);
        }
        f.page->refresh();
        const int row = f.rowOfHost("10.0.0.1");
        const QModelIndex speed = f.page->model()->index(row, kColSpeed);
        QCOMPARE(speed.data(Qt::ToolTipRole).toString(), QStringLiteral("RESPONSE TIME: 1 234 MS"));
        QCOMPARE(speed.data(Qt::AccessibleDescriptionRole), speed.data(Qt::ToolTipRole));
        QCOMPARE(f.page->model()
                     ->index(f.rowOfHost("10.0.0.3"), kColSpeed)
                     .data(Qt::ToolTipRole)
                     .toString(),
                 QStringLiteral("RESPONSE TIME: NOT MEASURED"));

        ProxySummaryBar* bar = f.page->summaryBar();
        QVERIFY(bar->isVisibleTo(f.page.get()));
        QCOMPARE(bar->text(), QStringLiteral("GOOD 2, BAD 1, UNKNOWN 1 | SPEED HIGH 1, NORMAL 1, "
                                             "AVERAGE 0, LOW 1, UNKNOWN 1 | GERMANY 2, FRANCE 1, "
                                             "NOT KNOWN 1"));
        QCOMPARE(bar->accessibleDescription(), bar->text());
        bar->click();
        const QString details = messages().last();
        QVERIFY2(details.contains("RESPONSE TIME: FASTEST 1 234 MS, MEDIAN 4 500 MS, SLOWEST "
                                  "13 000 MS"),
                 qPrintable(details));
        QVERIFY2(details.contains("BY COUNTRY:\nGERMANY: 2\nFRANCE: 1\nNOT KNOWN: 1"),
                 qPrintable(details));
    }

    void columnsTextsAndColours() {
        PageFixture f;
        f.proxies.addNew(proxyFields("10.0.0.1", 80, kProxyGood, kTypeHttp | kTypeSocks5, 3999));
        f.proxies.addNew(proxyFields("10.0.0.2", 81, kProxyBad, 0, 4000));
        f.proxies.addNew(proxyFields("10.0.0.3", 82, kProxyGood, kTypeSocks4, 11999));
        f.proxies.addNew(proxyFields("10.0.0.4", 83, kProxyGood, kTypeHttps, 12000));
        Proxy web = proxyFields("0.0.0.0", 0, kProxyGood, kTypeCgi);
        web.webUrl = "http://web.example/cgi?url=";
        web.locationName = "Germany";
        web.locationCode2 = "DE";
        f.proxies.addNew(web);
        Proxy placeholder = proxyFields("0.0.0.0", 0);
        placeholder.randomLinkMarker = kMarkerPlaceholder;
        f.proxies.addNew(placeholder);
        f.page->refresh();

        ProxyTableModel* m = f.page->model();
        QCOMPARE(m->rowCount(), 5);  // no placeholder
        for (int c = 0; c < kProxyColumnCount; ++c) {
            QCOMPARE(m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(),
                     QString::fromLatin1(ProxyTableModel::columnTitle(c)));
        }
        QCOMPARE(m->headerData(kColTypes, Qt::Horizontal, Qt::ToolTipRole).toString(),
                 QStringLiteral("PROXY TYPE(S)"));
        QCOMPARE(m->headerData(kColNumber, Qt::Horizontal, Qt::ToolTipRole).toString(),
                 QStringLiteral("PROXY NUMBER"));
        const QStringList speeds = {"HIGH", "NORMAL", "AVERAGE", "LOW", "UNKNOWN"};
        for (int r = 0; r < 5; ++r) {
            QCOMPARE(f.page->cellText(r, kColNumber), QString::number(r + 1));
            QCOMPARE(f.page->cellText(r, kColSpeed), speeds[r]);
        }
        QCOMPARE(f.page->cellText(0, kColTypes), QStringLiteral("HTTP,SOCKS5"));
        QCOMPARE(f.page->cellText(1, kColState), QStringLiteral("BAD"));
        QCOMPARE(f.page->cellText(1, kColTypes), QStringLiteral("UNKNOWN"));
        QCOMPARE(f.page->cellText(4, kColIp), QStringLiteral("http://web.example/cgi?url="));
        QCOMPARE(f.page->cellText(4, kColTypes), QStringLiteral("CGI"));
        QCOMPARE(f.page->cellText(4, kColLocation), QStringLiteral("GERMANY"));

        // Colours: bad text red, unknown text blue; in-use, in-chain and free backgrounds.
        f.proxies.addNew(proxyFields("10.0.0.9", 90));
        f.chains.addNewChain("CHAIN", 9000, kChainStopped, kTypeHttp, 0, 0, 1, 1, 0,
                             {f.proxies.at(2)->id});
        f.proxies.at(0)->inUse = 1;
        f.page->refresh();
        auto colour = [&](int row, int role) {
            return m->data(m->index(row, 0), role).value<QColor>();
        };
        QCOMPARE(colour(1, Qt::ForegroundRole), QColor(255, 0, 0));
        QCOMPARE(colour(5, Qt::ForegroundRole), QColor(0, 96, 255));
        QVERIFY(!m->data(m->index(0, 0), Qt::ForegroundRole).isValid());
        QCOMPARE(colour(0, Qt::BackgroundRole), QColor(255, 170, 0));
        QCOMPARE(colour(2, Qt::BackgroundRole), QColor(255, 255, 100));
        QCOMPARE(colour(3, Qt::BackgroundRole), QColor(100, 255, 100));

        // A web proxy alone cannot be checked.
        f.select({4});
        QVERIFY(!f.page->checkButton()->isEnabled());
        f.select({3, 4});
        QVERIFY(f.page->checkButton()->isEnabled());
        f.select({});
        for (QPushButton* b :
             {f.page->modifyButton(), f.page->deleteButton(), f.page->checkButton(),
              f.page->duplicateButton(), f.page->exportButton()})
            QVERIFY2(!b->isEnabled(), qPrintable(b->text()));
        QVERIFY(f.page->addButton()->isEnabled());
        QVERIFY(!f.page->importWebButton()->isVisible());
    }

    void sortingByHeaderClicks() {
        PageFixture f;
        f.proxies.addNew(proxyFields("10.0.0.2", 300));
        f.proxies.addNew(proxyFields("10.0.0.3", 100));
        f.proxies.addNew(proxyFields("10.0.0.1", 200));
        f.page->refresh();
        // Reads one column from top to bottom as the page lists it, so each comparison below
        // checks the order of all rows at once.
        auto column = [&](int c) {
            QStringList out;
            for (int r = 0; r < f.page->model()->rowCount(); ++r) out << f.page->cellText(r, c);
            return out;
        };
        QCOMPARE(column(kColIp), QStringList({"10.0.0.2", "10.0.0.3", "10.0.0.1"}));
        f.page->sortBy(kColPort);  // first click: numbers descending
        QCOMPARE(column(kColPort), QStringList({"300", "200", "100"}));
        f.page->sortBy(kColPort);
        QCOMPARE(column(kColPort), QStringList({"100", "200", "300"}));
        f.page->sortBy(kColIp);  // texts ascending on the next first click
        QCOMPARE(column(kColIp), QStringList({"10.0.0.1", "10.0.0.2", "10.0.0.3"}));
        // The row numbers are those of the fill.
        QCOMPARE(column(kColNumber), QStringList({"3", "1", "2"}));
        // A refresh keeps the last order.
        f.page->refresh();
        QCOMPARE(column(kColIp), QStringList({"10.0.0.1", "10.0.0.2", "10.0.0.3"}));
        // Clicks 5 pixels inside the IP header, in the coordinates of the header's viewport. The
        // list is already sorted by IP, so this click turns the order round to descending.
        QTest::mouseClick(
            f.page->table()->horizontalHeader()->viewport(), Qt::LeftButton, {},
            QPoint(f.page->table()->horizontalHeader()->sectionViewportPosition(kColIp) + 5, 5));
        QCOMPARE(column(kColIp), QStringList({"10.0.0.3", "10.0.0.2", "10.0.0.1"}));
    }

    void addModifyAndCancel() {
        PageFixture f;
        // ADD: the editor fills in an address and two types; automatic checking is off.
        f.page->setDialogRunner([](QDialog& d) {
            auto& editor = dynamic_cast<ProxyEditDialog&>(d);
            if (editor.windowTitle() != QStringLiteral("ADD NEW PROXY")) return 0;
            if (editor.idEdit()->text() != QStringLiteral("NEW")) return 0;
            editor.ipEdit()->setText(QStringLiteral("192.168.1.7"));
            typeNumber(editor.portEdit(), QStringLiteral("3128"));
            editor.typeBox(0)->setChecked(true);
            editor.typeBox(4)->setChecked(true);
            editor.okButton()->click();
            return d.result();
        });
        f.page->addProxy();
        QCOMPARE(f.proxies.count(), size_t(1));
        ProxyPtr added = f.proxies.at(0);
        QCOMPARE(added->host, std::string("192.168.1.7"));
        QCOMPARE(added->port, 3128u);
        QCOMPARE(added->types, uint16_t(kTypeHttp | kTypeSocks5));
        QCOMPARE(added->state.load(), uint8_t(kProxyGood));
        QCOMPARE(f.page->currentProxyId(), added->id);
        QCOMPARE(f.page->selection().size(), size_t(1));

        // ADD cancelled leaves nothing behind; OK with no address warns and stays open.
        f.page->setDialogRunner([](QDialog& d) {
            auto& editor = dynamic_cast<ProxyEditDialog&>(d);
            editor.okButton()->click();
            return d.result();
        });
        f.page->addProxy();
        QCOMPARE(f.proxies.count(), size_t(1));
        QCOMPARE(messages(), QStringList({"PLEASE ENTER PROXY IP AND PORT"}));

        // MODIFY: the port typed above the range is corrected and saved.
        f.page->setDialogRunner([](QDialog& d) {
            auto& editor = dynamic_cast<ProxyEditDialog&>(d);
            if (editor.windowTitle() != QStringLiteral("MODIFY PROXY")) return 0;
            // An HTTP proxy takes a login as well.
            if (!editor.loginEdit()->isEnabled()) return 0;
            typeNumber(editor.portEdit(), QStringLiteral("99999"));
            editor.okButton()->click();
            return d.result();
        });
        f.page->modifyProxy();
        QCOMPARE(added->port, 65535u);
        QCOMPARE(f.page->cellText(0, kColPort), QStringLiteral("65535"));

        // MODIFY of a proxy a chain uses: the warning, no editor.
        f.chains.addNewChain("FIRST", 9001, kChainStopped, kTypeHttp, 0, 0, 1, 1, 0, {added->id});
        int opened = 0;
        f.page->setDialogRunner([&](QDialog&) { return ++opened, 0; });
        MessageBoxHook::clear();
        f.page->modifyProxy();
        QCOMPARE(opened, 0);
        QCOMPARE(messages(),
                 QStringList({"THIS PROXY IS USED IN PROXY CHAIN(S):\n\"FIRST\"\nPLEASE REMOVE IT "
                              "FROM PROXY CHAIN(S), THEN TRY AGAIN."}));
    }

    void duplicateDeleteAndDeleteAll() {
        PageFixture f;
        for (int i = 1; i <= 5; ++i)
            f.proxies.addNew(proxyFields("10.0.0." + std::to_string(i), 80, kProxyGood, 1, 50));
        f.chains.addNewChain("ONE", 9001, kChainStopped, kTypeHttp, 0, 0, 1, 1, 0,
                             {f.proxies.at(1)->id});
        f.chains.addNewChain("TWO", 9002, kChainStopped, kTypeHttp, 0, 0, 1, 1, 0,
                             {f.proxies.at(1)->id});
        f.page->refresh();

        // DUPLICATE: declined, then accepted; the copy keeps every field.
        f.select({0});
        // After NO the selection is still there, so the second call copies the same proxy without
        // selecting it again.
        MessageBoxHook::queueAnswer(false);
        f.page->duplicateProxies();
        QCOMPARE(f.proxies.count(), size_t(5));
        MessageBoxHook::queueAnswer(true);
        f.page->duplicateProxies();
        QCOMPARE(messages().last(),
                 QStringLiteral("ARE YOU SURE YOU WANT TO DUPLICATE 1 PROXY(IES)?"));
        QCOMPARE(f.proxies.count(), size_t(6));
        // The copy is appended at position 5 with an id of its own, and the page makes it the
        // current proxy.
        QCOMPARE(f.proxies.at(5)->host, std::string("10.0.0.1"));
        QCOMPARE(f.proxies.at(5)->responseTime, 50u);
        QCOMPARE(f.proxies.at(5)->state.load(), uint8_t(kProxyGood));
        QCOMPARE(f.page->currentProxyId(), f.proxies.at(5)->id);

        // DELETE over three rows, one used by two chains: two go, one warning names both.
        MessageBoxHook::clear();
        f.select({1, 2, 3});
        MessageBoxHook::queueAnswer(true);
        f.page->deleteProxies();
        QCOMPARE(messages(),
                 QStringList({"ARE YOU SURE YOU WANT TO DELETE 3 PROXY(IES)?",
                              "THIS PROXY IS USED IN PROXY CHAIN(S):\n\"ONE\"\n\"TWO\"\nPLEASE "
                              "DELETE IT FROM PROXY CHAIN(S), THEN TRY AGAIN."}));
        QCOMPARE(f.proxies.count(), size_t(4));
        // The selection moves to the next higher listed id.
        QCOMPARE(f.page->selection().size(), size_t(1));
        QCOMPARE(f.page->selection().front()->host, std::string("10.0.0.5"));

        // The Delete key asks the same question.
        MessageBoxHook::clear();
        f.page->table()->setFocus();
        // No answer is queued here, and the hook then answers NO. That lets the test check the
        // question without losing the proxy.
        QTest::keyClick(f.page->table(), Qt::Key_Delete);
        QCOMPARE(messages(), QStringList({"ARE YOU SURE YOU WANT TO DELETE 1 PROXY(IES)?"}));
        QCOMPARE(f.proxies.count(), size_t(4));  // answered NO

        // DELETE ALL keeps the proxy the chains use.
        MessageBoxHook::clear();
        MessageBoxHook::queueAnswer(true);
        f.page->deleteAll();
        QCOMPARE(messages().first(), QStringLiteral("ARE YOU SURE YOU WANT TO CLEAR PROXY LIST?"));
        QCOMPARE(f.proxies.count(), size_t(1));
        QCOMPARE(f.page->model()->rowCount(), 1);
    }

    void contextMenuFollowsTheState() {
        PageFixture f;
        f.proxies.addNew(proxyFields("10.0.0.1", 80));
        f.page->refresh();
        // Marks disabled entries with "(off)" and separators with "-", so one comparison covers
        // the order and the state of the menu. It deletes the menu, which belongs to whoever asked
        // for it.
        auto items = [](QMenu* menu) {
            QStringList out;
            for (QAction* a : menu->actions())
                out << (a->isSeparator() ? QStringLiteral("-")
                                         : a->text() + (a->isEnabled() ? "" : "(off)"));
            delete menu;
            return out;
        };
        // With true the menu offers the commands that work on proxies; with false those are
        // disabled, while ADD, DELETE ALL, IMPORT and PASTE stay available because they need no
        // selection.
        QCOMPARE(items(f.page->buildContextMenu(true)),
                 QStringList({"ADD", "MODIFY", "DUPLICATE", "DELETE", "CHECK", "DELETE ALL",
                              "IMPORT", "EXPORT", "-", "PASTE"}));
        QCOMPARE(items(f.page->buildContextMenu(false)),
                 QStringList({"ADD", "MODIFY(off)", "DUPLICATE(off)", "DELETE(off)", "CHECK(off)",
                              "DELETE ALL", "IMPORT", "EXPORT(off)", "-", "PASTE"}));
    }

    void viewFilter() {
        PageFixture f;
        Proxy de = proxyFields("192.168.7.9", 80, kProxyGood, kTypeSocks4 | kTypeSocks5);
        de.locationCode2 = "DE";
        f.proxies.addNew(de);
        f.proxies.addNew(proxyFields("192.169.7.9", 80, kProxyGood, kTypeHttp));
        f.proxies.addNew(proxyFields("192.168.1.1", 8080));
        f.page->refresh();
        QVERIFY(!f.page->removeFilterButton()->isEnabled());
        f.page->setDialogRunner([](QDialog& d) {
            auto& dialog = dynamic_cast<ProxyFilterDialog&>(d);
            if (dialog.windowTitle() != QStringLiteral("PROXY FILTER")) return 0;
            dialog.ipMaskEdit()->setText(QStringLiteral("192.168.255.255"));
            return int(QDialog::Accepted);
        });
        f.page->setFilter();
        QCOMPARE(f.page->model()->rowCount(), 2);
        QVERIFY(f.page->removeFilterButton()->isEnabled());
        // The scheduler's "check all" with a filter considers only the listed proxies.
        f.page->setDialogRunner([](QDialog& d) {
            auto& dialog = dynamic_cast<ProxyFilterDialog&>(d);
            for (int i = 0; i < dialog.typeList()->topLevelItemCount(); ++i) {
                QTreeWidgetItem* item = dialog.typeList()->topLevelItem(i);
                if (item->text(2) == "HTTP" || item->text(2) == "SOCKS5")
                    item->setCheckState(0, Qt::Checked);
            }
            return int(QDialog::Accepted);
        });
        f.page->setFilter();
        QCOMPARE(f.page->viewFilter().types, std::string(",HTTP,SOCKS5,"));
        QCOMPARE(f.page->model()->rowCount(), 1);
        QCOMPARE(f.page->cellText(0, kColIp), QStringLiteral("192.168.7.9"));
        f.page->removeFilter();
        QCOMPARE(f.page->model()->rowCount(), 3);
        QVERIFY(!f.page->removeFilterButton()->isEnabled());
    }

    void importPasteExportRoundTrip() {
        PageFixture f;
        const std::string list = f.dir.file("list.txt");
        std::ofstream(list) << "1.2.3.4:8080\n1.2.3.4:8080\n001.002.003.005:80 1.2.3.300:80\n";
        f.page->setDialogRunner([](QDialog& d) {
            auto& dialog = dynamic_cast<ImportDialog&>(d);
            dialog.ipPortRadio()->click();
            return int(QDialog::Accepted);
        });
        QString chosen = QString::fromStdString(list);
        // Reads "chosen" at the time of the call, so giving that variable a new value further down
        // redirects the export without a new chooser.
        f.page->setFileChooser([&](bool, const QString&, int& index) {
            index = 0;
            return chosen;
        });
        f.page->importProxies();
        QCOMPARE(f.proxies.count(), size_t(2));
        QCOMPARE(f.proxies.at(1)->host, std::string("1.2.3.5"));
        f.page->importProxies();  // again: nothing new
        QCOMPARE(f.proxies.count(), size_t(2));
        QCOMPARE(f.page->model()->rowCount(), 2);

        // PASTE adds what the clipboard holds, twice if it is there twice.
        QGuiApplication::clipboard()->setText(QStringLiteral("5.6.7.8:3128 5.6.7.8:3128"));
        f.page->table()->setFocus();
        QTest::keyClick(f.page->table(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(f.proxies.count(), size_t(4));

        // EXPORT the selection as text; importing that file into an empty list gives it back.
        f.select({0, 1});
        f.page->setDialogRunner([](QDialog& d) {
            d.accept();
            return int(QDialog::Accepted);
        });
        // With these two settings each exported line is the address, a colon and the port, a form
        // that the import reads back. The file name is given without an extension and the export
        // adds ".txt".
        f.settings->exportFields.set("0;1;");
        f.settings->exportAddressForm = 1;
        chosen = QString::fromStdString(f.dir.file("out"));
        f.page->exportProxies();
        QCOMPARE(QString::fromStdString(readFile(f.dir.file("out.txt"))),
                 QStringLiteral("1.2.3.4:8080\n1.2.3.5:80\n"));

        // A second fixture with its own directory and an empty store, so what it shows can only
        // come from the exported file.
        PageFixture g;
        g.page->setDialogRunner([](QDialog& d) {
            dynamic_cast<ImportDialog&>(d).ipPortRadio()->click();
            return int(QDialog::Accepted);
        });
        g.page->setFileChooser([&](bool, const QString&, int& index) {
            index = 0;
            return QString::fromStdString(f.dir.file("out.txt"));
        });
        g.page->importProxies();
        QCOMPARE(g.proxies.count(), size_t(2));
        QCOMPARE(g.page->cellText(0, kColIp), QStringLiteral("1.2.3.4"));
        QCOMPARE(g.page->cellText(1, kColPort), QStringLiteral("80"));
    }

    void importOfFilesThatAreNoLists() {
        PageFixture f;
        std::string binary(1 << 20, '\0');
        // Fills 1 MiB with scattered bytes computed from the index alone, so the file is the same
        // in every run and a failure can be repeated.
        for (size_t i = 0; i < binary.size(); ++i) binary[i] = char((i * 2654435761u) >> 13);
        std::ofstream(f.dir.file("binary.bin"), std::ios::binary) << binary;
        std::ofstream(f.dir.file("page.html"))
            << "<html><table><tr><td>no</td><td>proxies</td></tr></table></html>";
        {
            // 50 MiB of text lines without a single address.
            std::ofstream big(f.dir.file("big.txt"), std::ios::binary);
            // 1023 characters and the line break make 1024 bytes, and 50 * 1024 such lines make 50
            // MiB. The block around the stream closes the file before the import reads it.
            const std::string line(1023, 'x');
            for (int i = 0; i < 50 * 1024; ++i) big << line << '\n';
        }
        std::ofstream(f.dir.file("sources.txt"))
            << "http://list.example/;; 1;; 2;; 4;; 0;; ;; 0;; 0;; ;; ;; 0;; 80;;\n";
        f.page->setDialogRunner([](QDialog&) { return int(QDialog::Accepted); });
        for (const char* name : {"binary.bin", "page.html", "big.txt", "sources.txt", "missing"}) {
            const QString path = QString::fromStdString(f.dir.file(name));
            // The comma operator sets the filter index to 0 and then yields the path. The last
            // name in the list was never created, so an unreadable file is covered as well.
            f.page->setFileChooser([&](bool, const QString&, int& i) { return i = 0, path; });
            f.page->importProxies();
        }
        QCOMPARE(f.proxies.count(), size_t(0));
        // None of these files brings up a message in the ordinary import; finding no proxy is not
        // an error there. The web proxy import below does report a wrong file.
        QVERIFY(messages().isEmpty());
        // A source list given to IMPORT WEB PROXIES is refused with its message.
        const QString sources = QString::fromStdString(f.dir.file("sources.txt"));
        f.page->setFileChooser([&](bool, const QString&, int& i) { return i = 0, sources; });
        f.page->importWebProxies();
        QCOMPARE(messages(), QStringList({"MAKE SURE IT'S A FILE WITH CGI PROXIES"}));
        QCOMPARE(f.proxies.count(), size_t(0));
    }

    // The import dialog's name choice and the export dialog's formats and login box.
    void importNamesAndExportWithLogins() {
        PageFixture f;
        const std::string list = f.dir.file("names.txt");
        std::ofstream(list) << "localhost:1080\n";
        bool resolve = false;
        f.page->setDialogRunner([&](QDialog& d) {
            auto& dialog = dynamic_cast<ImportDialog&>(d);
            if (dialog.resolveNamesBox()->isChecked() != resolve) dialog.resolveNamesBox()->click();
            return int(QDialog::Accepted);
        });
        f.page->setFileChooser(
            [&](bool, const QString&, int& i) { return i = 0, QString::fromStdString(list); });
        f.page->importProxies();
        QCOMPARE(f.proxies.count(), size_t(0));  // the name was not looked up
        resolve = true;
        f.page->importProxies();
        QCOMPARE(f.proxies.count(), size_t(1));
        QCOMPARE(f.proxies.at(0)->host, std::string("127.0.0.1"));

        f.proxies.at(0)->types = kTypeSocks5Auth;
        f.proxies.at(0)->login = "al ice";
        f.proxies.at(0)->password = "pw";
        f.page->refresh();
        f.select({0});
        QString filter;
        f.page->setFileChooser([&](bool save, const QString& offered, int& i) {
            filter = offered;
            return i = 0, save ? QString::fromStdString(f.dir.file("out")) : QString();
        });
        bool loginsAtFirst = true, loginsForUris = false;
        f.page->setDialogRunner([&](QDialog& d) {
            auto& dialog = dynamic_cast<ExportDialog&>(d);
            loginsAtFirst = dialog.loginsBox()->isEnabled();
            dialog.formatList()->setCurrentIndex(int(ExportFormat::UriList));
            loginsForUris = dialog.loginsBox()->isEnabled();
            dialog.loginsBox()->click();
            dialog.exportButton()->click();
            return int(QDialog::Accepted);
        });
        f.page->exportProxies();
        QVERIFY(!loginsAtFirst);  // the text and HTML format has no place for logins
        QVERIFY(loginsForUris);
        QCOMPARE(filter, QStringLiteral("Text (*.txt)"));
        QCOMPARE(QString::fromStdString(readFile(f.dir.file("out.txt"))),
                 QStringLiteral("socks5://al%20ice:pw@127.0.0.1:1080\n"));
        QCOMPARE(MessageBoxHook::shown().size(), size_t(1));  // the warning of the login box
        QVERIFY(MessageBoxHook::shown()[0].message.contains(QStringLiteral("CLEAR TEXT")));
    }

    // A check through real peers: tinyproxy (HTTP), microsocks (SOCKS5) and a dead port.
    void checkThroughRealPeers() {
        PageFixture f;
        CheckerScriptServer script;
        Tinyproxy tinyproxy;
        Microsocks microsocks;
        f.settings->checkerScriptUrl = script.url();
        f.proxies.addNew(proxyFields("127.0.0.1", tinyproxy.port()));
        f.proxies.addNew(proxyFields("127.0.0.1", microsocks.port()));
        f.proxies.addNew(proxyFields("127.0.0.1", freeLoopbackPort()));
        f.page->refresh();
        f.select({0, 1, 2});
        f.page->checkButton()->click();
        QCOMPARE(f.page->checkButton()->text(), QStringLiteral("ABORT"));
        QVERIFY(!f.page->addButton()->isEnabled());
        QVERIFY(f.page->progressBar()->isVisibleTo(f.page.get()));
        QTRY_COMPARE_WITH_TIMEOUT(f.page->checkButton()->text(), QStringLiteral("CHECK"), 60000);
        QCOMPARE(f.page->checkPhase(), checking::CheckPhase::Idle);
        QCOMPARE(f.page->cellText(f.rowOfHost("127.0.0.1"), kColState), QStringLiteral("GOOD"));
        QStringList states, types;
        for (int r = 0; r < 3; ++r) {
            states << f.page->cellText(r, kColState);
            types << f.page->cellText(r, kColTypes);
        }
        QCOMPARE(states, QStringList({"GOOD", "GOOD", "BAD"}));
        QVERIFY2(types[0].startsWith("HTTP"), qPrintable(types[0]));
        QVERIFY2(types[1].contains("SOCKS5"), qPrintable(types[1]));
        QCOMPARE(f.run.tally(), (checking::CheckTally{3, 3, 2, 1}));
        QCOMPARE(f.page->progressBar()->format(), QStringLiteral("CHECKED 3 OF 3, GOOD 2, BAD 1"));
        // Assistive tools read the bar's value as a number: its description tells GOOD and BAD.
        QCOMPARE(f.page->progressBar()->accessibleDescription(),
                 QStringLiteral("CHECKED 3 OF 3, GOOD 2, BAD 1"));
        QVERIFY(!f.page->progressBar()->isVisibleTo(f.page.get()));
        QVERIFY(f.page->addButton()->isEnabled());

        // The scheduler's "check unknown" takes only the listed UNKNOWN proxies.
        f.proxies.addNew(proxyFields("127.0.0.1", tinyproxy.port()));
        f.notifier.post(ui::CheckProxies{true});
        QTRY_COMPARE(f.page->checkPhase(), checking::CheckPhase::Checking);
        QCOMPARE(f.run.tally().total, size_t(1));
        QTRY_COMPARE_WITH_TIMEOUT(f.page->checkPhase(), checking::CheckPhase::Idle, 60000);
        QCOMPARE(f.proxies.at(3)->state.load(), uint8_t(kProxyGood));
    }

    // The user deletes the proxy under check and one waiting for its turn: their reports touch
    // nothing freed, neither row comes back, neither counts in the progress, and the check goes
    // on with the rest.
    void deleteDuringItsCheck() {
        PageFixture f;
        CheckerScriptServer script;
        Tinyproxy tinyproxy;
        auto silent = std::make_unique<SilentPeer>();
        f.settings->checkerScriptUrl = script.url();
        f.settings->checkTimeout = 60;
        f.settings->checksAtOnce = 1;  // the second proxy waits for the first
        const uint16_t silentPort = silent->port(), waitingPort = freeLoopbackPort();
        f.proxies.addNew(proxyFields("127.0.0.1", silentPort));
        f.proxies.addNew(proxyFields("127.0.0.1", waitingPort));
        f.proxies.addNew(proxyFields("127.0.0.1", tinyproxy.port()));
        f.page->refresh();
        f.page->checkListed(false);
        QTRY_VERIFY(silent->connections() > 0);
        QTRY_COMPARE(f.page->cellText(f.rowOfPort(silentPort), kColState),
                     QStringLiteral("CHECKING..."));
        f.select({f.rowOfPort(silentPort), f.rowOfPort(waitingPort)});
        MessageBoxHook::queueAnswer(true);
        f.page->deleteProxies();
        QCOMPARE(f.proxies.count(), size_t(1));
        QCOMPARE(f.page->model()->rowCount(), 1);
        silent.reset();  // the waiting check ends at once
        QTRY_COMPARE_WITH_TIMEOUT(f.page->checkPhase(), checking::CheckPhase::Idle, 30000);
        QCOMPARE(f.proxies.count(), size_t(1));
        QCOMPARE(f.page->model()->rowCount(), 1);
        QCOMPARE(f.rowOfPort(tinyproxy.port()), 0);
        QCOMPARE(f.page->cellText(0, kColState), QStringLiteral("GOOD"));
        QCOMPARE(f.run.tally(), (checking::CheckTally{1, 1, 1, 0}));
        QCOMPARE(f.page->progressBar()->format(), QStringLiteral("CHECKED 1 OF 1, GOOD 1, BAD 0"));
    }

    // Abort while every thread waits on a silent proxy; then delete and import while a
    // check runs: nothing lands on a proxy that is gone.
    void abortAndDeleteDuringACheck() {
        PageFixture f;
        CheckerScriptServer script;
        SilentPeer silent;
        f.settings->checkerScriptUrl = script.url();
        f.settings->checkTimeout = 60;
        for (int i = 0; i < 9; ++i) f.proxies.addNew(proxyFields("127.0.0.1", silent.port()));
        f.page->refresh();
        f.page->checkListed(false);
        QCOMPARE(f.page->checkButton()->text(), QStringLiteral("ABORT"));
        QTRY_VERIFY(silent.connections() >= 3);
        QTRY_COMPARE(f.page->cellText(0, kColState), QStringLiteral("CHECKING..."));
        // The relayed abort request.
        f.notifier.post(ui::AbortProxyCheck{});
        QTRY_COMPARE(f.page->checkButton()->text(), QStringLiteral("ABORTING..."));
        QVERIFY(!f.page->checkButton()->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(f.page->checkButton()->text(), QStringLiteral("CHECK"), 20000);

        // DELETE ALL and an import while the next check runs.
        f.page->checkListed(false);
        QCOMPARE(f.page->checkPhase(), checking::CheckPhase::Checking);
        QTRY_VERIFY(silent.connections() >= 6);
        QVERIFY(f.page->deleteAllButton()->isEnabled());
        MessageBoxHook::queueAnswer(true);
        f.page->deleteAll();
        QCOMPARE(f.proxies.count(), size_t(0));
        QCOMPARE(f.page->model()->rowCount(), 0);
        const std::string list = f.dir.file("more.txt");
        std::ofstream(list) << "9.9.9.9:99\n";
        f.page->setDialogRunner([](QDialog&) { return int(QDialog::Accepted); });
        f.page->setFileChooser(
            [&](bool, const QString&, int& i) { return i = 0, QString::fromStdString(list); });
        f.page->importProxies();
        QCOMPARE(f.proxies.count(), size_t(1));
        f.page->checkButton()->click();  // ABORT
        QTRY_COMPARE_WITH_TIMEOUT(f.page->checkPhase(), checking::CheckPhase::Idle, 20000);
        QCOMPARE(f.page->model()->rowCount(), 1);
        QCOMPARE(f.page->cellText(0, kColState), QStringLiteral("UNKNOWN"));
    }

    // A full list takes nothing more from an import, and says so once.
    void importIntoAFullListSaysSo() {
        PageFixture f;
        std::vector<Proxy> many(ProxyBatch::kLastCountForAdding + 1);
        for (size_t i = 0; i < many.size(); ++i) {
            many[i].host = "10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250);
            many[i].port = 80;
        }
        QCOMPARE(f.proxies.addAllIfRoom(many), many.size());
        const std::string list = f.dir.file("more.txt");
        std::ofstream(list) << "9.9.9.9:99\n";
        f.page->setDialogRunner([](QDialog&) { return int(QDialog::Accepted); });
        f.page->setFileChooser(
            [&](bool, const QString&, int& i) { return i = 0, QString::fromStdString(list); });
        f.page->importProxies();
        QCOMPARE(f.proxies.count(), many.size());
        QCOMPARE(messages().count(QStringLiteral("THE PROXY LIST IS FULL")), 1);
    }

    // Pictures of the page, its dialogs and a running check for review (not compared):
    // only when ORQ_SCREENSHOT_DIR names a folder.
    void screenshots() {
        const QString dirName = qEnvironmentVariable("ORQ_SCREENSHOT_DIR");
        if (dirName.isEmpty()) QSKIP("ORQ_SCREENSHOT_DIR not set");
        PageFixture f;
        const std::string rows =
            "276; DE; DEU; Germany\n250; FR; FRA; France\n840; US; USA; United States\n"
            "076; BR; BRA; Brazil\n643; RU; RUS; Russian Federation\n";
        f.countries.loadFromTexts(&rows, &rows);
        CheckerScriptServer script;
        SilentPeer silent;
        f.settings->checkerScriptUrl = script.url();
        f.settings->checkTimeout = 60;
        const char* codes[5][3] = {{"DE", "DEU", "Germany"},
                                   {"FR", "FRA", "France"},
                                   {"US", "USA", "United States"},
                                   {"BR", "BRA", "Brazil"},
                                   {"", "", ""}};
        for (int i = 0; i < 300; ++i) {
            const uint8_t state =
                std::array<uint8_t, 3>{kProxyUnknown, kProxyGood, kProxyBad}[i % 3];
            Proxy p = proxyFields("10." + std::to_string(i / 200) + "." + std::to_string(i % 200) +
                                      "." + std::to_string(1 + i % 250),
                                  1080 + i % 7, state, state == kProxyGood ? 1 + (i % 6) * 5 : 0,
                                  state == kProxyGood ? uint32_t(i * 97 % 15000) : 0);
            p.anonymity = state == kProxyGood ? std::array<uint8_t, 3>{1, 2, 4}[i % 3] : 0;
            p.locationCode2 = codes[i % 5][0];
            p.locationCode3 = codes[i % 5][1];
            p.locationName = codes[i % 5][2];
            if (i < 12) p.port = silent.port(), p.host = "127.0.0.1";
            f.proxies.addNew(p);
        }
        f.chains.addNewChain("CHAIN", 9001, kChainStopped, kTypeHttp, 0, 0, 1, 1, 0,
                             {f.proxies.at(20)->id, f.proxies.at(21)->id});
        f.proxies.at(22)->inUse = 1;
        f.page->resize(760, 480);
        f.page->show();
        f.page->refresh();
        QTest::qWait(200);
        f.page->grab().save(dirName + "/proxylist-page.png");
        f.select({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
        f.page->checkOrAbort();
        QTest::qWait(600);
        f.page->grab().save(dirName + "/proxylist-check.png");
        f.page->checkOrAbort();
        QTRY_COMPARE_WITH_TIMEOUT(f.page->checkPhase(), checking::CheckPhase::Idle, 20000);

        auto shoot = [&](const char* name) {
            f.page->setDialogRunner([&, name](QDialog& d) {
                d.show();
                QTest::qWait(300);
                d.grab().save(dirName + "/" + name);
                return 0;
            });
        };
        f.select({30});
        shoot("proxylist-edit.png");
        f.page->modifyProxy();
        shoot("proxylist-filter.png");
        f.page->setFilter();
        shoot("proxylist-import.png");
        f.page->importProxies();
        shoot("proxylist-export.png");
        f.page->exportProxies();
        QMenu* menu = f.page->buildContextMenu(true);
        menu->popup(f.page->mapToGlobal(QPoint(100, 100)));
        QTest::qWait(300);
        menu->grab().save(dirName + "/proxylist-menu.png");
        delete menu;
    }
};

// Creates the application object and runs the private slots one by one, with init() and cleanup()
// around each. The moc code is included below because the class is declared in this source file.
QTEST_MAIN(ProxyListPageTest)
#include "ProxyListPageTest.moc"
