// The proxy finder page and its source editor, over the real finder against a loopback web
// server: captions, the editor's rules, the list commands with their questions, source list
// files, UPDATE with a dead source, CANCEL during a slow download, the hand-over to the check
// of unknown proxies, and the outcome of each source's last update.
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <fstream>

#include "../proxylist/LoopbackHttpServer.h"
#include "../proxylist/TestSupport.h"
#include "GuiTestSupport.h"
#include "core/CountryTable.h"
#include "core/EventLogStore.h"
#include "core/ProxyStore.h"
#include "core/Settings.h"
#include "gui/proxylist/FinderSourceDialog.h"
#include "gui/proxylist/FinderSourceModel.h"
#include "gui/proxylist/ProxyFinderPage.h"
#include "gui/shell/GuiMessageSink.h"
#include "gui/shell/GuiUiNotifier.h"
#include "gui/shell/ListControl.h"
#include "gui/shell/MessageBox.h"
#include "gui/shell/NumberEdit.h"
#include "proxylist/FinderService.h"
#include "proxylist/FinderSettings.h"

using namespace orq;
using namespace orq::gui;

namespace {

// 25 countries "AA".."AY", enough to pass the 20-countries limit.
std::string countryText() {
    // The index gives both the number and the letter, so the rows run from "100; AA; AAA; COUNTRY
    // A" for i = 0 to "124; AY; AAY; COUNTRY Y" for i = 24. Tests build codes the same way, as "A"
    // plus a letter, so the letters must stay in step.
    std::string text;
    for (int i = 0; i < 25; ++i) {
        const char c = char('A' + i);
        text += std::to_string(100 + i) + "; A" + c + "; AA" + c + "; COUNTRY " +
                std::string(1, c) + "\n";
    }
    return text;
}

// Title and text are joined with '|' so that one string comparison covers both. Whether the box
// was a question is not part of the string; a test that cares reads the question flag from the
// hook itself.
QStringList shownMessages() {
    QStringList out;
    for (const auto& m : MessageBoxHook::shown()) out << m.title + "|" + m.message;
    return out;
}

// The text comes from the model and not from the view, so it works on a page that was never shown.
// An invalid index also reads as an empty string, so an expected empty result alone does not prove
// that the row exists.
QString cell(ProxyFinderPage& page, int row, int column) {
    return page.model()->index(row, column).data().toString();
}

}  // namespace

class ProxyFinderPageTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<orq::test::TempDir> m_dir;
    std::unique_ptr<orq::test::LoopbackHttpServer> m_server;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<orq::test::RecordingSink> m_storeMessages;
    std::unique_ptr<ProxyStore> m_store;
    std::unique_ptr<CountryTable> m_countries;
    std::unique_ptr<EventLogStore> m_log;
    std::unique_ptr<EventLogFormatter> m_formatter;
    std::unique_ptr<orq::test::RecordingUpdates> m_mainWindow;
    std::unique_ptr<GuiMessageSink> m_sink;
    // Context object for the page notifier below. It is declared before the notifier, so it
    // outlives it.
    std::unique_ptr<QObject> m_relay;
    std::unique_ptr<GuiUiNotifier> m_pageNotifier;
    std::unique_ptr<FinderService> m_service;
    std::unique_ptr<ProxyFinderPage> m_page;

    // The finder and its page over the stores, as the program builds them.
    void startFinder() {
        // Both old objects are dropped first, the page before the service it refers to. With
        // make_unique alone the new service would be built while the old one still existed over
        // the same settings, stores and directory. Tests call this a second time to imitate a
        // program restart.
        m_page.reset();
        m_service.reset();
        m_service =
            std::make_unique<FinderService>(*m_settings, *m_store, *m_countries, *m_formatter,
                                            *m_mainWindow, *m_sink, m_pageNotifier.get());
        // The service is started before the page is built, so the page finds the sources already
        // loaded when it fills its list.
        m_service->start(1'800'000'000);
        m_page = std::make_unique<ProxyFinderPage>(*m_settings, *m_service, *m_countries);
        m_page->resize(800, 400);
    }

    // Adds a source through ADD and the editor.
    void addSource(const QString& url, bool columns = false) {
        // The runner replaces the modal loop: it gets the finished dialog, works its widgets and
        // returns whether it was accepted. It refers to this method's arguments, so it serves only
        // the add() below; a test that opens the editor afterwards has to set its own runner.
        m_page->setDialogRunner([&](FinderSourceDialog& d) {
            d.urlEdit()->setText(url);
            // The click makes the editor propose IP column 1 and port column 2, so a source added
            // this way is stored as a table source without any column being typed.
            if (columns) d.columnFormat()->click();
            d.saveButton()->click();
            // A save that the editor refuses leaves the result at something other than Accepted.
            // The page then treats the dialog as cancelled and adds no source, which the caller
            // sees in the source count.
            return d.result() == QDialog::Accepted;
        });
        m_page->add();
    }
    // Returns a copy, so changing the result does not touch the stored source. A test that wants
    // the change stored passes it back through modify(), as the one on editor limits does.
    FinderSource sourceAt(size_t i) { return m_service->sources().sources().at(i); }

private slots:
    void init() {
        MessageBoxHook::activate();
        MessageBoxHook::clear();
        m_dir = std::make_unique<orq::test::TempDir>();
        m_server = std::make_unique<orq::test::LoopbackHttpServer>();
        m_server->page("/table.html", orq::test::readFixture("table_th_header.html"));
        m_server->page("/list.txt", orq::test::readFixture("plain_list.txt"));
        m_settings = gui::test::defaultSettings();
        m_settings->installDir = m_dir->path();
        m_settings->chainTimeout = 5;
        m_storeMessages = std::make_unique<orq::test::RecordingSink>();
        m_store = std::make_unique<ProxyStore>(m_dir->path(), *m_storeMessages);
        m_countries = std::make_unique<CountryTable>();
        const std::string text = countryText();
        m_countries->loadFromTexts(&text, &text);
        m_log = std::make_unique<EventLogStore>(*m_settings);
        m_formatter = std::make_unique<EventLogFormatter>(*m_settings, *m_log);
        m_mainWindow = std::make_unique<orq::test::RecordingUpdates>();
        m_sink = std::make_unique<GuiMessageSink>();
        m_relay = std::make_unique<QObject>();
        m_pageNotifier =
            std::make_unique<GuiUiNotifier>(m_relay.get(), [this](const ui::Message& message) {
                if (m_page) m_page->handleMessage(message);
                return true;
            });
        startFinder();
    }
    void cleanup() {
        m_page.reset();
        m_service.reset();
        MessageBoxHook::deactivate();
    }

    void captionsAndColumns() {
        ProxyFinderPage& page = *m_page;
        const QStringList headers{"U",         "N",         " IP ",        " PORT ",
                                  " COUNTRY ", "COUNTRIES", "LAST RESULT", "LAST UPDATE"};
        // Maps each expected caption to its model column: headers[2], " IP ", belongs to column 3.
        // Column 2, the URL, is left out of the caption check and is covered by its tooltip and
        // its width.
        const int columns[] = {0, 1, 3, 4, 5, 6, 7, 8};
        for (int i = 0; i < 8; ++i)
            QCOMPARE(
                page.model()->headerData(columns[i], Qt::Horizontal, Qt::DisplayRole).toString(),
                headers[i]);
        const QStringList tips{"USE URL FOR PROXY LIST UPDATE",
                               "NUMBER",
                               "URL",
                               "COLUMN NUMBER FOR PROXY IP",
                               "COLUMN NUMBER FOR PROXY PORT",
                               "COLUMN NUMBER FOR PROXY LOCATION",
                               "ALL COUNTRIES"};
        // Tooltips are compared for columns 0 to 6 only; the two columns about the last update are
        // not part of this check.
        for (int c = 0; c < 7; ++c)
            QCOMPARE(page.model()->headerData(c, Qt::Horizontal, Qt::ToolTipRole).toString(),
                     tips[c]);
        QCOMPARE(page.list()->columnWidth(2), 300);
        QCOMPARE(page.updateButton()->text(), QString("UPDATE"));
        QVERIFY(page.updateButton()->isEnabled());
        QVERIFY(!page.cancelButton()->isEnabled());
        QCOMPARE(page.statusBox()->toPlainText(),
                 QString("CLICK 'UPDATE' BUTTON TO START PROXY LIST UPDATE."));
        for (QPushButton* b : {page.modifyButton(), page.duplicateButton(), page.removeButton(),
                               page.exportButton()})
            QVERIFY(!b->isEnabled());
        QCOMPARE(page.plusButton()->text(), QString("+"));
        QCOMPARE(page.minusButton()->text(), QString("-"));
        // The flag starts as false and is set only when a label with this text is found, so the
        // check fails both when the label is missing and when it is not hidden. isHidden() is used
        // because isVisible() is false for every child of a page that has not been shown yet.
        bool protocolLabel = false;
        for (QLabel* l : page.findChildren<QLabel*>())
            if (l->text() == "ADD PROXIES WITH THIS PROTOCOL") protocolLabel = l->isHidden();
        QVERIFY(protocolLabel);
        // The layout of the buttons row.
        page.show();
        // The numbers hold for the 800 by 400 size set in startFinder(). "-" ends at 760 + 35 =
        // 795, which leaves 5 pixels to the right edge, and the status box ends at 160 + 350 =
        // 510, in line with the end of IMPORT at 430 + 80.
        QCOMPARE(page.addButton()->geometry(), QRect(5, 300, 80, 25));
        QCOMPARE(page.importButton()->geometry(), QRect(430, 300, 80, 25));
        QCOMPARE(page.minusButton()->geometry(), QRect(760, 300, 35, 25));
        QCOMPARE(page.statusBox()->geometry(), QRect(160, 330, 350, 55));
    }

    void addProposesDefaultsAndSaves() {
        // With no source stored, ADD proposes "http://", IP:PORT format and port 80.
        bool opened = false;
        bool proposal = false;
        m_page->setDialogRunner([&](FinderSourceDialog& d) {
            opened = true;
            proposal = d.windowTitle() == "ADD/MODIFY" && d.urlEdit()->text() == "http://" &&
                       d.useBox()->isChecked() && d.ipPortFormat()->isChecked() &&
                       d.defaultPortBox()->isChecked() && d.defaultPortEdit()->text() == "80" &&
                       !d.ipColumnEdit()->isEnabled() && !d.getLocationBox()->isEnabled() &&
                       !d.countryList()->isEnabled() && d.countryList()->topLevelItemCount() == 25;
            return false;  // CANCEL
        });
        m_page->add();
        QVERIFY(opened);
        QVERIFY(proposal);
        QCOMPARE(m_service->sources().size(), size_t(0));
        QCOMPARE(m_settings->sourceUrls.get(), std::string("http://"));  // untouched

        // Column format proposes 1, 2, 4; location on, two countries; no default port.
        m_page->setDialogRunner([&](FinderSourceDialog& d) {
            d.urlEdit()->setText(QString::fromStdString(m_server->url("/table.html")));
            d.columnFormat()->click();
            if (d.ipColumnEdit()->text() != "1" || d.portColumnEdit()->text() != "2" ||
                d.locationColumnEdit()->text() != "0" || !d.ipColumnEdit()->isEnabled() ||
                d.locationColumnEdit()->isEnabled())
                return false;
            d.getLocationBox()->click();
            if (!d.locationColumnEdit()->isEnabled() || !d.allCountries()->isEnabled() ||
                d.countryList()->isEnabled())
                return false;
            d.selectedCountries()->click();
            if (!d.countryList()->isEnabled()) return false;
            d.tickCountry("AC");
            d.tickCountry("AA");
            d.defaultPortBox()->click();
            if (d.defaultPortEdit()->isEnabled()) return false;
            d.saveButton()->click();
            return d.result() == QDialog::Accepted;
        });
        m_page->add();
        QCOMPARE(m_service->sources().size(), size_t(1));
        const FinderSource s = sourceAt(0);
        QCOMPARE(s.url, m_server->url("/table.html"));
        QCOMPARE(s.use, std::string("1"));
        // GET PROXY LOCATION proposes the first column the IP and the port leave free.
        QCOMPARE(s.ipColumn + s.portColumn + s.locationColumn, std::string("123"));
        QCOMPARE(s.countriesMode, std::string("1"));
        QCOMPARE(s.countries, std::string("AA,AC"));  // table order
        QCOMPARE(s.defaultPort, std::string("0"));
        QCOMPARE(m_settings->takeLocations.load(), uint8_t(1));
        QCOMPARE(m_settings->sourceUrls.get(), s.url + ";");
        QCOMPARE(cell(*m_page, 0, FinderSourceModel::kCountries), QString("SELECTED"));
        QCOMPARE(m_page->selectedRows(), std::vector<size_t>{0});

        // The next ADD starts from what was saved last; IP:PORT text has no locations, so
        // it takes proxies of all countries.
        m_page->setDialogRunner([&](FinderSourceDialog& d) {
            const bool ok = d.urlEdit()->text() == QString::fromStdString(s.url) &&
                            d.ipPortFormat()->isChecked() && !d.defaultPortBox()->isChecked() &&
                            d.allCountries()->isChecked() && !d.allCountries()->isEnabled();
            return ok ? (d.saveButton()->click(), true) : false;
        });
        m_page->add();
        QCOMPARE(m_service->sources().size(), size_t(2));
        QCOMPARE(sourceAt(1).countries, std::string());
        QCOMPARE(sourceAt(1).countriesMode, std::string("0"));
    }

    void editorLimitsAndModify() {
        addSource(QString::fromStdString(m_server->url("/table.html")), true);
        // 21 countries are refused and the dialog stays open; 20 are accepted.
        int warnings = 0;
        m_page->setDialogRunner([&](FinderSourceDialog& d) {
            d.getLocationBox()->click();
            d.selectedCountries()->click();
            // Ticks AA to AU, since 'A' + 20 is 'U': 21 countries, one over the limit.
            for (int i = 0; i < 21; ++i) d.tickCountry(QString("A") + QChar('A' + i));
            d.saveButton()->click();
            if (d.result() == QDialog::Accepted) return true;
            // Read between the two saves, so it shows that the refused save raised one message.
            // Had the first save been accepted, the return above would have left it at 0 and the
            // check after modify() would fail.
            warnings = int(MessageBoxHook::shown().size());
            // Unticking AU leaves AA to AT, exactly 20, and the same open dialog can now be saved.
            d.tickCountry("AU", false);
            d.saveButton()->click();
            return d.result() == QDialog::Accepted;
        });
        m_page->selectRows({0});
        m_page->modify();
        QCOMPARE(warnings, 1);
        QCOMPARE(shownMessages().at(0),
                 QString("WARNING|UNFORTUNATELY IT IS NOT POSSIBLE TO SELECT MORE THAN 20 "
                         "COUNTRIES AT ONCE."));
        // 20 codes of two letters and 19 commas between them make 40 + 19 = 59 characters.
        QCOMPARE(sourceAt(0).countries.size(), size_t(59));

        // MODIFY shows the stored columns; a column typed out of range is corrected.
        FinderSource s = sourceAt(0);
        s.ipColumn = "3";
        // Changes the stored source behind the page's back, so the 3 that MODIFY shows next can
        // only come from the store and not from what the editor held before.
        m_service->sources().modify(0, s);
        m_page->setDialogRunner([&](FinderSourceDialog& d) {
            if (d.ipColumnEdit()->text() != "3" || !d.columnFormat()->isChecked()) return false;
            // setNumber() puts in a value past the limit and correct() applies the range, which
            // brings 77 down to 50.
            d.portColumnEdit()->setNumber(77);
            d.portColumnEdit()->correct();
            if (d.portColumnEdit()->text() != "50") return false;
            // For the IP column 0 is a valid value. A number set from code does not finish an
            // edit, so the signal is sent by hand to make the editor react as it does when the
            // user leaves the field.
            d.ipColumnEdit()->setNumber(0);
            d.ipColumnEdit()->correct();
            emit d.ipColumnEdit()->editingFinished();
            d.saveButton()->click();
            return true;
        });
        m_page->selectRows({0});
        m_page->modify();
        // IP column 0 turns the port column off too: the page is read as IP:PORT text.
        QCOMPARE(sourceAt(0).ipColumn + sourceAt(0).portColumn, std::string("00"));
    }

    void listCommandsAskFirst() {
        for (const char* path : {"/a", "/b", "/c"})
            addSource(QString::fromStdString(m_server->url(path)));
        MessageBoxHook::clear();
        m_page->selectRows({0, 2});
        QVERIFY(m_page->duplicateButton()->isEnabled());
        // One queued answer serves one question. Here it is NO, and the list has to stay at three
        // sources.
        MessageBoxHook::queueAnswer(false);
        m_page->duplicate();
        QCOMPARE(m_service->sources().size(), size_t(3));
        MessageBoxHook::queueAnswer(true);
        m_page->selectRows({0, 2});
        // The copies go to the end in row order: a, b, c becomes a, b, c, a, c. Row 4 is therefore
        // /c, and the selection moves to the first copy, row 3.
        m_page->duplicate();
        QCOMPARE(m_service->sources().size(), size_t(5));
        QCOMPARE(sourceAt(4).url, m_server->url("/c"));
        QCOMPARE(m_page->selectedRows(), std::vector<size_t>{3});
        QCOMPARE(shownMessages().at(0),
                 QString("WARNING|ARE YOU SURE YOU WANT TO DUPLICATE 2 URL(S)?"));
        QVERIFY(MessageBoxHook::shown()[0].question);

        MessageBoxHook::clear();
        MessageBoxHook::queueAnswer(true);
        // The rows count in the list before the deletion: 1 is /b, 3 and 4 are the two copies.
        // What stays is /a and /c, so removing one row must not shift the meaning of the others.
        m_page->selectRows({1, 3, 4});
        m_page->remove();
        QCOMPARE(shownMessages().at(0),
                 QString("WARNING|ARE YOU SURE YOU WANT TO DELETE 3 URL(S)?"));
        QCOMPARE(m_service->sources().size(), size_t(2));
        QCOMPARE(m_settings->sourceUrls.get(),
                 m_server->url("/a") + ";" + m_server->url("/c") + ";");

        // "-", "+" and one row's box.
        m_page->minusButton()->click();
        // The flags are stored like the URLs, one value and a semicolon for each source, so the
        // n-th flag belongs to the n-th URL.
        QCOMPARE(m_settings->sourceUseFlags.get(), std::string("0;0;"));
        m_page->plusButton()->click();
        QCOMPARE(m_settings->sourceUseFlags.get(), std::string("1;1;"));
        QVERIFY(m_page->model()->setData(m_page->model()->index(1, 0), Qt::Unchecked,
                                         Qt::CheckStateRole));
        QCOMPARE(m_settings->sourceUseFlags.get(), std::string("1;0;"));
        QCOMPARE(m_page->model()->index(1, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    }

    void updateWarnsWhenThereIsNothingToRead() {
        // The two refusals differ: an empty list is reported first, and a list whose sources are
        // all switched off gets its own message. Neither may reach the server, which the request
        // count at the end shows.
        m_page->startUpdate();
        QCOMPARE(shownMessages(),
                 QStringList{"WARNING|YOUR URLS LIST IS EMPTY. YOU NEED TO ADD URL(S) WITH PROXY "
                             "LISTS."});
        addSource(QString::fromStdString(m_server->url("/list.txt")));
        m_page->minusButton()->click();
        MessageBoxHook::clear();
        m_page->show();
        // Enter on the page is UPDATE.
        QTest::keyClick(m_page.get(), Qt::Key_Return);
        QCOMPARE(
            shownMessages(),
            QStringList{"WARNING|YOU NEED TO SELECT AT LEAST ONE URL FOR PROXY LIST UPDATING."});
        QVERIFY(m_server->requests().empty());
    }

    void updateReadsTablesAndTextThenHandsOverToTheCheck() {
        // A table page (IP in column 2, port in 3, country in 4) and an IP:PORT page.
        m_page->setDialogRunner([&](FinderSourceDialog& d) {
            d.urlEdit()->setText(QString::fromStdString(m_server->url("/table.html")));
            d.columnFormat()->click();
            d.ipColumnEdit()->setNumber(2);
            d.portColumnEdit()->setNumber(3);
            d.saveButton()->click();
            return true;
        });
        m_page->add();
        addSource(QString::fromStdString(m_server->url("/list.txt")));
        // This address is also on the text page, so that page reports 4 found but only 3 added.
        Proxy known;
        known.host = "1.2.3.4";
        known.port = 8080;
        m_store->addNew(known);
        m_page->show();
        // Both pages are served at once, so the run may already be over here; the buttons
        // of a running update are checked on a slow download below.
        m_page->startUpdate();
        // The run ends on another path than this call, so the test waits for the hand-over message
        // first. The page gets its own messages separately, so its buttons are waited for in a
        // second step.
        QTRY_VERIFY_WITH_TIMEOUT(m_mainWindow->countOf(ui::CheckProxies{true}) == 1, 20000);
        QTRY_VERIFY(m_page->updateButton()->isEnabled());
        QVERIFY(!m_page->cancelButton()->isEnabled());
        QCOMPARE(m_page->updateButton()->text(), QString("UPDATE"));
        QCOMPARE(m_page->statusBox()->toPlainText(),
                 QString("CLICK 'UPDATE' BUTTON TO START PROXY LIST UPDATE."));
        QVERIFY(m_page->progressBar()->isHidden());
        // The table's rows whose port is missing or out of range take the default port 80.
        QCOMPARE(m_store->count(), size_t(1 + 6 + 3));
        QCOMPARE(cell(*m_page, 0, FinderSourceModel::kResult), QString("FOUND 6, ADDED 6"));
        QCOMPARE(cell(*m_page, 1, FinderSourceModel::kResult), QString("FOUND 4, ADDED 3"));
        QVERIFY(!cell(*m_page, 1, FinderSourceModel::kLastUpdate).isEmpty());
        QCOMPARE(m_mainWindow->countOf(ui::CheckProxies{true}), size_t(1));

        // With automatic checking off, a finished update asks for nothing.
        m_settings->checkProxiesAutomatically = 0;
        m_page->startUpdate();
        QTRY_VERIFY_WITH_TIMEOUT(!m_service->finder().busy(), 20000);
        QTRY_VERIFY(m_page->updateButton()->isEnabled());
        QCOMPARE(m_mainWindow->countOf(ui::CheckProxies{true}), size_t(1));
        QCOMPARE(cell(*m_page, 1, FinderSourceModel::kResult), QString("FOUND 4, ADDED 0"));
    }

    void deadSourceFailsAndIsShown() {
        addSource(QString::fromStdString(m_server->url("/list.txt")));
        // A loopback port that nothing listens on refuses the connection at once, so this source
        // fails without waiting for the timeout. It stands between two good sources to show what
        // happens on each side of the failure.
        const std::string dead =
            "http://127.0.0.1:" + std::to_string(orq::test::freeLoopbackPort()) + "/list";
        addSource(QString::fromStdString(dead));
        addSource(QString::fromStdString(m_server->url("/table.html")));
        m_page->startUpdate();
        QTRY_VERIFY_WITH_TIMEOUT(m_page->updateButton()->isEnabled(), 20000);
        QCOMPARE(m_page->statusBox()->toPlainText(),
                 QString("CHECK YOUR INTERNET CONNECTION AND CLICK 'UPDATE' BUTTON TO START PROXY "
                         "LIST UPDATE."));
        QVERIFY(!m_page->cancelButton()->isEnabled());
        // A failed run asks for no check, although the source read before the failure has already
        // added its 4 proxies.
        QCOMPARE(m_mainWindow->countOf(ui::CheckProxies{true}), size_t(0));
        QCOMPARE(cell(*m_page, 0, FinderSourceModel::kResult), QString("FOUND 4, ADDED 4"));
        QCOMPARE(cell(*m_page, 1, FinderSourceModel::kResult),
                 QString("FAILED: CONNECTION FAILED"));
        QCOMPARE(m_page->model()->index(1, FinderSourceModel::kResult).data(Qt::ForegroundRole),
                 QVariant(QColor(255, 0, 0)));
        QCOMPARE(cell(*m_page, 2, FinderSourceModel::kResult), QString());  // never read

        // The history survives a restart of the finder and its page.
        QTRY_VERIFY(QFile::exists(QString::fromStdString(m_dir->file("sources.health"))));
        startFinder();
        QCOMPARE(cell(*m_page, 1, FinderSourceModel::kResult),
                 QString("FAILED: CONNECTION FAILED"));
    }

    void cancelEndsASlowDownload() {
        m_server->trickle("/slow.txt", "10.9.9.9:80\n10.9.9.");
        m_settings->chainTimeout = 600;  // only CANCEL can end this download
        addSource(QString::fromStdString(m_server->url("/slow.txt")));
        addSource(QString::fromStdString(m_server->url("/list.txt")));
        m_page->show();
        m_page->startUpdate();
        QTRY_VERIFY(m_page->readingLabel()->text() ==
                    "READING: " + QString::fromStdString(m_server->url("/slow.txt")));
        QTRY_VERIFY(m_server->requests().size() == 1);
        QVERIFY(m_page->progressBar()->isVisible());
        QCOMPARE(m_page->progressBar()->text(), QString("0 OF 2 URL(S) READ, 0 PROXIE(S) ADDED"));
        QVERIFY(!m_page->updateButton()->isEnabled());
        QVERIFY(m_page->cancelButton()->isEnabled());

        // NO keeps it running.
        MessageBoxHook::queueAnswer(false);
        m_page->cancelButton()->click();
        QCOMPARE(shownMessages(), QStringList{"WARNING|DO YOU WANT TO ABORT UPDATING?"});
        QVERIFY(m_service->finder().running());

        // YES ends it at once: the download is cut short, nothing is added.
        MessageBoxHook::queueAnswer(true);
        m_page->cancelButton()->click();
        QVERIFY(!m_service->finder().busy());
        QVERIFY(m_page->updateButton()->isEnabled());
        QVERIFY(!m_page->cancelButton()->isEnabled());
        QCOMPARE(m_page->statusBox()->toPlainText(),
                 QString("CLICK 'UPDATE' BUTTON TO START PROXY LIST UPDATE."));
        QVERIFY(m_page->progressBar()->isHidden());
        QCOMPARE(m_store->count(), size_t(0));
        QCOMPARE(cell(*m_page, 0, FinderSourceModel::kResult), QString());
        // A late report of the cancelled run changes nothing: once its thread has ended and
        // whatever it posted is delivered, nothing was asked of the main window.
        m_service->finder().stopAndWait();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(m_page->statusBox()->toPlainText(),
                 QString("CLICK 'UPDATE' BUTTON TO START PROXY LIST UPDATE."));
        QCOMPARE(m_store->count(), size_t(0));
        QCOMPARE(m_mainWindow->countOf(ui::CheckProxies{true}), size_t(0));
        QCOMPARE(m_server->requests().size(), size_t(1));

        // The main window's cancel message runs the same flow.
        m_settings->chainTimeout = 5;
        m_page->startUpdate();
        QTRY_VERIFY(m_server->requests().size() == 2);
        MessageBoxHook::queueAnswer(true);
        m_page->handleMessage(ui::CancelUpdate{});
        QVERIFY(!m_service->finder().busy());
    }

    void sourceFilesRoundTrip() {
        addSource("http://a.test/list");
        addSource("http://b.test/list", true);
        addSource("http://c.test/");
        const QString file = QString::fromStdString(m_dir->file("sites"));
        // For saving, the chooser returns the name without an extension and the export adds ".txt"
        // itself, as the file read below shows. For opening, the full name is given.
        m_page->setFileChooser([&](bool save, int& filter) {
            filter = 0;
            return save ? file : file + ".txt";
        });
        m_page->selectRows({0, 1});
        m_page->exportSources();
        const std::string written = orq::test::readFile(m_dir->file("sites.txt"));
        // Only the two selected sources are written. They differ in the third and fourth fields,
        // the IP and port columns: 0 and 0 for the text source, 1 and 2 for the table source.
        QCOMPARE(
            written,
            std::string("http://a.test/list;; 1;; 0;; 0;; 0;; 0;; ;; 0;; 0;; ;; ;; 0;; 80;; \n"
                        "http://b.test/list;; 1;; 1;; 2;; 0;; 0;; ;; 0;; 0;; ;; ;; 0;; 80;; \n"));

        // Importing what was exported adds nothing and leaves settings.dat's texts alone.
        const SourceTexts before = sourceTextsFrom(*m_settings);
        MessageBoxHook::clear();
        m_page->importSources();
        QCOMPARE(m_service->sources().size(), size_t(3));
        QVERIFY(MessageBoxHook::shown().empty());
        QVERIFY(sourceTextsFrom(*m_settings) == before);

        // A file that is not a source list: the lines before the wrong one are kept.
        std::ofstream(m_dir->file("sites.txt"))
            << "http://d.test/;; 1;; 0;; 0;; 0;; 0;; ;; 0;; 0;; ;; ;; 0;; 80;; \n"
               "http://e.test/;; 1;; 0;; \n"  // fields missing: skipped
               "1.2.3.4:8080\n"
               "http://f.test/;; 1;; 0;; 0;; 0;; 0;; ;; 0;; 0;; ;; ;; 0;; 80;; \n";
        m_page->importSources();
        QCOMPARE(shownMessages(),
                 QStringList{"ERROR! WRONG FILE FORMAT.|MAKE SURE IT'S A FILE WITH "
                             "PROXY SITES URLS"});
        // Three sources were there and only d.test is new: e.test has too few fields and is
        // skipped, the bare address stops the import with the message, and f.test behind it is not
        // read.
        QCOMPARE(m_service->sources().size(), size_t(4));
        QCOMPARE(sourceAt(3).url, std::string("http://d.test/"));
        QCOMPARE(m_page->model()->rowCount(), 4);
        QCOMPARE(
            m_settings->sourceUrls.get(),
            std::string("http://a.test/list;http://b.test/list;http://c.test/;http://d.test/;"));

        // A file that cannot be read does nothing.
        MessageBoxHook::clear();
        m_page->setFileChooser([&](bool, int& filter) {
            filter = 1;
            return QString::fromStdString(m_dir->file("missing.txt"));
        });
        m_page->importSources();
        QVERIFY(MessageBoxHook::shown().empty());
        QCOMPARE(m_service->sources().size(), size_t(4));
    }

    void aRunThatChangesNoSourceLeavesTheStoredTextsAlone() {
        // Stored lists shorter than the URL list: padded in memory, never rewritten unasked.
        const SourceTexts stored = {m_server->url("/list.txt") + ";",
                                    "1;",
                                    "0;",
                                    "0;",
                                    "0;",
                                    "0",
                                    "",
                                    "",
                                    "0",
                                    "",
                                    "",
                                    "0",
                                    "80"};
        // The texts are written straight into the settings and the finder is started again,
        // because it has to load them as a stored list and not receive them through the editor.
        storeSourceTexts(*m_settings, stored);
        startFinder();
        QCOMPARE(m_page->model()->rowCount(), 1);
        m_page->startUpdate();
        QTRY_VERIFY_WITH_TIMEOUT(m_page->updateButton()->isEnabled(), 20000);
        m_page->selectRows({0});
        m_page->useAll(true);  // already in use: no change
        QVERIFY(sourceTextsFrom(*m_settings) == stored);
        QCOMPARE(m_store->count(), size_t(4));
    }

    // Pictures for a reviewer to look at, only when ORQ_PNG_DIR names a folder.
    void pictures() {
        const QString dir = qEnvironmentVariable("ORQ_PNG_DIR");
        if (dir.isEmpty()) QSKIP("ORQ_PNG_DIR is not set");
        m_page->setDialogRunner([&](FinderSourceDialog& d) {
            d.urlEdit()->setText(QString::fromStdString(m_server->url("/table.html")));
            d.columnFormat()->click();
            d.ipColumnEdit()->setNumber(2);
            d.portColumnEdit()->setNumber(3);
            d.getLocationBox()->click();
            d.selectedCountries()->click();
            d.tickCountry("AB");
            d.tickCountry("AD");
            d.show();
            QTest::qWait(200);
            d.grab().save(dir + "/finder-editor-columns.png");
            d.saveButton()->click();
            return true;
        });
        m_page->add();
        addSource(QString::fromStdString(m_server->url("/list.txt")));
        addSource("http://127.0.0.1:" + QString::number(orq::test::freeLoopbackPort()) + "/dead");
        m_server->trickle("/slow.txt", "10.9.9.9:80\n");
        addSource(QString::fromStdString(m_server->url("/slow.txt")));
        m_page->show();
        m_page->startUpdate();
        QTRY_VERIFY_WITH_TIMEOUT(m_page->updateButton()->isEnabled(), 20000);
        QTest::qWait(200);
        m_page->grab().save(dir + "/finder-page-after-update.png");
        m_page->minusButton()->click();
        m_page->model()->setData(m_page->model()->index(3, 0), Qt::Checked, Qt::CheckStateRole);
        m_settings->chainTimeout = 600;
        m_page->startUpdate();
        QTRY_VERIFY(!m_page->readingLabel()->text().isEmpty());
        QTest::qWait(300);
        m_page->grab().save(dir + "/finder-page-running.png");
        MessageBoxHook::queueAnswer(true);
        m_page->cancelUpdate();
    }
};

// Creates the application object, which widgets need, and runs the private slots. The class is
// declared in a source file, so its generated moc code has to be included below.
QTEST_MAIN(ProxyFinderPageTest)
#include "ProxyFinderPageTest.moc"
