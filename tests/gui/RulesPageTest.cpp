// The RULES page over a real rule book and chain store: ADD and MODIFY through the editor with
// its refusals, MOVE UP / DOWN and DELETE saved at once, IMPORT LIST with its message, the
// lines the file holds but routing does not read, and TEST TARGET.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <fstream>
#include <sstream>

#include "core/ChainStore.h"
#include "core/MessageSink.h"
#include "core/ProxyStore.h"
#include "core/RecordFields.h"
#include "core/Settings.h"
#include "gui/chains/RuleEditDialog.h"
#include "gui/chains/RulesPage.h"
#include "gui/shell/ListControl.h"
#include "gui/shell/MessageBox.h"
#include "routing/RuleBook.h"
#include "support/MessageSinks.h"

using namespace orq;
using namespace orq::gui;

namespace {

using Sink = orq::test::QuietSink;

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

QString lastMessage() {
    const auto& shown = MessageBoxHook::shown();
    return shown.empty() ? QString() : shown.back().message;
}

}  // namespace

class RulesPageTest : public QObject {
    Q_OBJECT
private:
    std::string m_dir;
    std::string m_path;
    Sink m_sink;
    std::unique_ptr<ProxyStore> m_proxies;
    std::unique_ptr<ChainStore> m_chains;
    std::unique_ptr<routing::RuleBook> m_book;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<RulesPage> m_page;

    // Fills the editor and presses OK; returns whether it closed.
    static bool fill(RuleEditDialog& d, const char* kind, const char* value, const char* action) {
        d.kindBox()->setCurrentText(QString::fromLatin1(kind));
        d.valueEdit()->setText(QString::fromLatin1(value));
        d.actionBox()->setCurrentText(QString::fromLatin1(action));
        return d.tryAccept();
    }

private slots:
    void init() {
        m_dir = qEnvironmentVariable("HOME").toStdString();
        m_path = routing::rulesPath(m_dir);
        std::ofstream(m_path) << "# kept\nNOT A RULE\nMATCH,DEFAULT\n";
        MessageBoxHook::activate();
        MessageBoxHook::clear();
        m_proxies = std::make_unique<ProxyStore>(m_dir, m_sink);
        m_chains = std::make_unique<ChainStore>(m_dir, m_sink, *m_proxies);
        Proxy http;
        http.host = "10.0.0.1";
        http.port = 3128;
        http.types = kTypeHttp | kTypeHttps;
        const int32_t link = m_proxies->addNew(http)->id;
        m_chains->addNewChain("WORK", 9001, kChainStopped, kTypeHttp, 0, 0, 1, 1, 0, {link});
        m_book = std::make_unique<routing::RuleBook>(m_path, m_sink);
        m_book->load();
        m_settings = std::make_unique<Settings>();
        m_settings->installDir = m_dir;
        m_page = std::make_unique<RulesPage>(*m_book, *m_chains, *m_proxies, *m_settings, m_sink);
    }
    void cleanup() {
        m_page.reset();
        m_chains->stopAndEndAll();
        m_chains.reset();
        MessageBoxHook::deactivate();
    }

    void addAndModifyThroughTheEditorWithItsRefusals() {
        QVERIFY(m_page->problems()->text().contains("LINE 2: UNKNOWN RULE KIND: NOT A RULE"));
        QCOMPARE(m_page->list()->topLevelItemCount(), 1);

        bool closed = true;
        m_page->setEditorRunner([&](RuleEditDialog& d) {
            // A name with a space, then a chain that does not exist: both refused in place.
            closed = fill(d, "DOMAIN SUFFIX", "exa mple.org", "DIRECT");
            if (closed) return int(QDialog::Accepted);
            if (lastMessage() != "BAD DOMAIN NAME") return int(QDialog::Rejected);
            d.actionBox()->addItem(QStringLiteral("CHAIN:NOWHERE"));
            if (fill(d, "DOMAIN SUFFIX", "example.org", "CHAIN:NOWHERE"))
                return int(QDialog::Accepted);
            if (lastMessage() != "THERE IS NO PROXY CHAIN NAMED NOWHERE.")
                return int(QDialog::Rejected);
            return fill(d, "DOMAIN SUFFIX", ".Example.ORG", "CHAIN:WORK") ? d.result()
                                                                          : int(QDialog::Rejected);
        });
        m_page->addRule();
        QVERIFY(!closed);
        QCOMPARE(m_page->list()->topLevelItemCount(), 2);
        QCOMPARE(m_page->list()->topLevelItem(1)->text(2), QStringLiteral("example.org"));
        QCOMPARE(readFile(m_path),
                 std::string(
                     "# kept\nNOT A RULE\nMATCH,DEFAULT\nDOMAIN-SUFFIX,example.org,CHAIN:WORK\n"));

        m_page->list()->setCurrentItem(m_page->list()->topLevelItem(1));
        QString shownValue, shownAction;
        m_page->setEditorRunner([&](RuleEditDialog& d) {
            shownValue = d.valueEdit()->text();
            shownAction = d.actionBox()->currentText();
            return fill(d, "PORT", "8000-8999", "BLOCK") ? d.result() : int(QDialog::Rejected);
        });
        m_page->modifyRule();
        QCOMPARE(shownValue, QStringLiteral("example.org"));
        QCOMPARE(shownAction, QStringLiteral("CHAIN:WORK"));
        QCOMPARE(m_page->list()->topLevelItem(1)->text(3), QStringLiteral("BLOCK"));
    }

    void moveAndDeleteAreSavedAtOnce() {
        std::string error;
        QVERIFY(m_book->append(*routing::parseRule("DST-PORT,25,BLOCK", error)));
        m_page->refresh();
        m_page->list()->setCurrentItem(m_page->list()->topLevelItem(1));
        QVERIFY(!m_page->button(4)->isEnabled());  // MOVE DOWN on the last rule
        m_page->moveRule(true);
        QCOMPARE(readFile(m_path),
                 std::string("# kept\nNOT A RULE\nDST-PORT,25,BLOCK\nMATCH,DEFAULT\n"));
        QCOMPARE(m_page->list()->currentItem()->text(0), QStringLiteral("1"));

        MessageBoxHook::queueAnswer(false);
        m_page->deleteRules();
        QCOMPARE(m_page->list()->topLevelItemCount(), 2);
        MessageBoxHook::queueAnswer(true);
        m_page->deleteRules();
        QCOMPARE(readFile(m_path), std::string("# kept\nNOT A RULE\nMATCH,DEFAULT\n"));
    }

    void importListAddsRulesWithOneActionAndSaysWhatItDid() {
        const std::string list = m_dir + "/hosts";
        std::ofstream(list)
            << "0.0.0.0 ads.example\n||track.example^\nads.example\n0.0.0.0 ads.example\n"
               "what is this\n";
        m_page->setImportChoice([&](QString& path, QString& action) {
            path = QString::fromStdString(list);
            action = QStringLiteral("BLOCK");
            return true;
        });
        m_page->importList();
        QCOMPARE(lastMessage(), QStringLiteral("ADDED: 3 RULES\nKNOWN: 1\nSKIPPED: 1 LINES\n"
                                               "FIRST SKIPPED LINE: what is this"));
        QCOMPARE(m_page->list()->topLevelItemCount(), 4);
        QCOMPARE(m_page->list()->topLevelItem(2)->text(1), QStringLiteral("DOMAIN SUFFIX"));
    }

    void resolveNamesIsAnOptionUnlessNamesGoThroughTheChain() {
        m_page->resolveNames()->setChecked(true);
        QCOMPARE(m_settings->resolveNamesForRules.load(), 1);
        QVERIFY(readFile(m_dir + "/options.ini").find("resolve_names_for_rules=1") !=
                std::string::npos);
        m_settings->resolveNamesThroughChain = 1;
        m_page->refresh();
        QVERIFY(!m_page->resolveNames()->isEnabled());
        QVERIFY(!m_page->resolveNames()->isChecked());
    }

    void eventsMoveTheHitCountsWithoutRefillingTheList() {
        m_page->show();
        QTreeWidgetItem* row = m_page->list()->topLevelItem(0);
        QCOMPARE(row->text(4), QStringLiteral("0"));
        m_book->current()->countHit(0);
        // Events come all the time; the counts are read again at most once a second.
        QTRY_VERIFY_WITH_TIMEOUT((m_page->handleMessage(ui::NewEventShown{}),
                                  m_page->list()->topLevelItem(0)->text(4) == QStringLiteral("1")),
                                 5000);
        QCOMPARE(m_page->list()->topLevelItem(0), row);  // the same row, not a new list
        std::string error;
        QVERIFY(m_book->append(*routing::parseRule("DST-PORT,25,BLOCK", error)));
        m_page->handleMessage(ui::NewEventShown{});  // another list: shown anew
        QCOMPARE(m_page->list()->topLevelItemCount(), 2);
        QCOMPARE(m_page->list()->topLevelItem(0)->text(4), QStringLiteral("1"));
    }

    void testTargetShowsTheRuleAndWhereItGoes() {
        std::string error;
        QVERIFY(
            m_book->replace(0, *routing::parseRule("DOMAIN-SUFFIX,example.org,CHAIN:WORK", error)));
        QVERIFY(m_book->append(*routing::parseRule("MATCH,DIRECT", error)));
        m_page->refresh();
        m_page->testEdit()->setText(QStringLiteral("https://www.example.org/x"));
        QCOMPARE(
            m_page->testResult()->text(),
            QStringLiteral("RULE 1: DOMAIN-SUFFIX,example.org,CHAIN:WORK: THROUGH THE CHAIN WORK"));
        // No WORK chain serves SOCKS5 clients: the next rule decides.
        m_page->testProtocol()->setCurrentText(QStringLiteral("SOCKS5"));
        QCOMPARE(m_page->testResult()->text(), QStringLiteral("RULE 2: MATCH,DIRECT: DIRECTLY"));
        m_page->testEdit()->setText(QStringLiteral("exa mple"));
        QCOMPARE(m_page->testResult()->text(), QStringLiteral("NOT A URL OR HOST:PORT"));
    }
};

QTEST_MAIN(RulesPageTest)
#include "RulesPageTest.moc"
