// The five settings pages: corrections on losing the focus, validations, what APPLY stores and
// what it tells the agent, RESET and the question when leaving with unapplied changes.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <fstream>

#include "GuiTestSupport.h"
#include "NumberTyping.h"
#include "core/EventLogStore.h"
#include "core/KeyValueFile.h"
#include "core/Options.h"
#include "gui/pages/ChainSettingsPage.h"
#include "gui/pages/CheckerSettingsPage.h"
#include "gui/pages/GeneralSettingsPage.h"
#include "gui/pages/LogSettingsPage.h"
#include "gui/pages/MeasuredChecksGroup.h"
#include "gui/pages/SchedulerPage.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/MessageBox.h"
#include "gui/shell/NumberEdit.h"

using namespace orq;
using namespace orq::gui;
using namespace orq::gui::test;

namespace {
// Gives the text on screen, not a parsed number, so a comparison also catches a field that
// corrects its value without rewriting what the user sees.
QString shown(NumberEdit* edit) {
    return edit->text();
}
// The label in the grid cell left of a field.
QLabel* labelBeside(QWidget* page, QWidget* field) {
    // Stays null when no label qualifies, so callers have to test the result before using it.
    QLabel* best = nullptr;
    for (QLabel* l : page->findChildren<QLabel*>()) {
        // Both points are taken at the left edge and half the height, in page coordinates. Labels
        // and fields may have different parents, and their own positions could not be compared
        // directly.
        const QPoint a = l->mapTo(page, QPoint(0, l->height() / 2));
        const QPoint f = field->mapTo(page, QPoint(0, field->height() / 2));
        // A label counts as being in the same row when the two middles differ by at most half the
        // field's height, and it must start left of the field. For a field 24 high, a label 12 off
        // still matches and one 13 off does not.
        if (std::abs(a.y() - f.y()) > field->height() / 2 || a.x() >= f.x()) continue;
        // Of several labels in the row, the one starting furthest right wins. With labels at x 10
        // and x 200 and a field at x 260, the result is the label at 200.
        if (!best || a.x() > best->mapTo(page, QPoint(0, 0)).x()) best = l;
    }
    return best;
}
// Keeps the order in which the boxes were shown. Tests compare the whole list, so an extra message
// fails them just as a missing one does.
QStringList messages() {
    QStringList out;
    for (const auto& m : MessageBoxHook::shown()) out << m.message;
    return out;
}
}  // namespace

class SettingsPagesTest : public QObject {
    Q_OBJECT
private:
    // Declared before the agent, which is built from these settings, so that on destruction the
    // agent goes first.
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<RecordingAgent> m_agent;

private slots:
    // Runs before each test and again before each data row, so no row sees settings or agent
    // records left by an earlier one. The settings have to be created first because the agent's
    // constructor takes them.
    void init() {
        m_settings = defaultSettings();
        m_agent = std::make_unique<RecordingAgent>(*m_settings);
        MessageBoxHook::activate();
        // Drops the boxes recorded for the previous row. Tests that compare the complete message
        // list would otherwise fail on old entries.
        MessageBoxHook::clear();
    }
    // Qt Test calls this after a failed row too, so the hook does not stay active when a QCOMPARE
    // returns early from a test.
    void cleanup() { MessageBoxHook::deactivate(); }

    // ---- general settings ----
    void portCorrection_data() {
        // The port is held to 1 to 65535: 0 is raised to 1, while 65536 and 9999999 both come down
        // to 65535. The seven-digit row also shows that the field lets longer numbers in and
        // corrects them afterwards, not while typing.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("corrected");
        QTest::newRow("zero") << "0"
                              << "1";
        QTest::newRow("in range") << "3128"
                                  << "3128";
        QTest::newRow("top") << "65535"
                             << "65535";
        QTest::newRow("above") << "65536"
                               << "65535";
        QTest::newRow("far above") << "9999999"
                                   << "65535";
    }
    void portCorrection() {
        QFETCH(QString, typed);
        QFETCH(QString, corrected);
        GeneralSettingsPage page(*m_settings, m_agent.get(), nullptr);
        typeNumber(page.portEdit(), typed);
        QCOMPARE(shown(page.portEdit()), corrected);
        // None of the corrected values equals the stored 8080, so each row has to leave the page
        // dirty with APPLY enabled, even where the typed number was replaced.
        QVERIFY(page.dirty());
        QVERIFY(page.applyButton()->isEnabled());
    }

    void portOfAChainIsRefusedAndNothingApplied() {
        m_agent->chainPorts = {9050};
        GeneralSettingsPage page(*m_settings, m_agent.get(), nullptr);
        // A second edit that would be valid alone. It proves that the refused port holds back the
        // whole page: runHttpServer must still be 1 after apply().
        page.protocolBox(0)->click();  // untick HTTP
        typeNumber(page.portEdit(), "9050");
        page.apply();
        // Compared letter for letter, so this text and the one in the page can only change
        // together.
        QCOMPARE(messages(), QStringList{"THIS PORT IS ALREADY USE BY SOME PROXY CHAIN."});
        QCOMPARE(MessageBoxHook::shown()[0].title, QString("WARNING"));
        QCOMPARE(m_settings->listenPort.load(), 8080u);
        QCOMPARE(int(m_settings->runHttpServer.load()), 1);
        QVERIFY(m_agent->portChanges.empty());
        // The refused edits stay in the page, which lets the user correct the port and apply
        // again.
        QVERIFY(page.dirty());
    }

    void portChangesArePostedEachTime() {
        GeneralSettingsPage page(*m_settings, m_agent.get(), nullptr);
        typeNumber(page.portEdit(), "9000");
        page.apply();
        QVERIFY(!page.dirty());
        QVERIFY(!page.applyButton()->isEnabled());
        // 8080 is where the page started, but it differs from the 9000 just applied. The page must
        // therefore compare with the last applied port, not with the one it was opened with, or
        // the second post would be lost.
        typeNumber(page.portEdit(), "8080");
        page.apply();
        QCOMPARE(m_agent->portChanges, (std::vector<uint32_t>{9000, 8080}));
        // Applying without a port change posts nothing more.
        page.acceptLocalOnly()->click();
        page.apply();
        QCOMPARE(m_agent->portChanges.size(), size_t(2));
        QCOMPARE(int(m_settings->acceptLocalOnly.load()), 0);
    }

    void autostartWrittenAndDeletedOnlyWhenChanged() {
        // Notes one bool per write, true for setting the autostart and false for deleting it. The
        // other tests of this page pass a null pointer in its place.
        RecordingAutostart autostart;
        GeneralSettingsPage page(*m_settings, m_agent.get(), &autostart);
        QVERIFY(page.startWithSystem()->isChecked());
        page.startWithSystem()->click();
        page.apply();
        // Any other edit will do here; it gives apply() something to store while the autostart box
        // stays as it was.
        page.protocolBox(5)->click();
        page.apply();  // autorun unchanged: no write
        page.startWithSystem()->click();
        page.apply();
        // The three applies may give only two calls. A write on the second apply would show up as
        // an additional entry in the middle.
        QCOMPARE(autostart.calls, (std::vector<bool>{false, true}));
        // The single click on box 5 turned this off, so the apply that skipped the autostart still
        // stored the rest of the page.
        QCOMPARE(int(m_settings->runSocks5AuthServer.load()), 0);
    }

    void leavingWithUnappliedEdits_data() {
        QTest::addColumn<bool>("answer");
        QTest::newRow("NO keeps the page and its edits") << false;
        QTest::newRow("YES resets and leaves") << true;
    }
    void leavingWithUnappliedEdits() {
        QFETCH(bool, answer);
        GeneralSettingsPage page(*m_settings, m_agent.get(), nullptr);
        typeNumber(page.portEdit(), "1234");
        // Has to be queued before mayLeave(), which asks the question and returns the answer
        // within the same call.
        MessageBoxHook::queueAnswer(answer);
        QCOMPARE(page.mayLeave(), answer);
        QCOMPARE(messages(),
                 QStringList{"YOU DIDN'T APPLY ANY CHANGES. DO YOU WANT TO RESET THEM?"});
        // YES puts the stored 8080 back into the field, while NO leaves the typed 1234 there and
        // the page dirty.
        QCOMPARE(shown(page.portEdit()), answer ? QString("8080") : QString("1234"));
        QCOMPARE(page.dirty(), !answer);
        // Holds for both answers: leaving never applies the edits, it only drops or keeps them.
        QCOMPARE(m_settings->listenPort.load(), 8080u);
    }

    void cleanPageLeavesWithoutAsking() {
        GeneralSettingsPage page(*m_settings, m_agent.get(), nullptr);
        QVERIFY(page.mayLeave());
        // No answer was queued, and the empty list shows that the page did not ask and so returned
        // true by itself.
        QVERIFY(MessageBoxHook::shown().empty());
    }

    // ---- proxy chain settings ----
    void chainTimeoutCorrection_data() {
        // The range is 1 to 100. An emptied field is handled like 0 and becomes 1, and 250 becomes
        // 100.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("corrected");
        QTest::newRow("zero") << "0"
                              << "1";
        QTest::newRow("empty") << ""
                               << "1";
        QTest::newRow("in range") << "42"
                                  << "42";
        QTest::newRow("250") << "250"
                             << "100";
    }
    void chainTimeoutCorrection() {
        QFETCH(QString, typed);
        QFETCH(QString, corrected);
        ChainSettingsPage page(*m_settings);
        typeNumber(page.timeoutEdit(), typed);
        QCOMPARE(shown(page.timeoutEdit()), corrected);
    }

    // The rotation options have no controls on the page: APPLY leaves them alone, so what the
    // control API changed while the page was open is not written back over.
    void chainSettingsApplyKeepsNewerRotationValuesAndReset() {
        ChainSettingsPage page(*m_settings);
        page.blockOnFailure()->click();
        typeNumber(page.timeoutEdit(), "20");
        page.reset();
        QVERIFY(!page.dirty());
        QVERIFY(!page.resetButton()->isEnabled());
        QCOMPARE(shown(page.timeoutEdit()), QString("10"));
        QVERIFY(page.blockOnFailure()->isChecked());
        // Changed by name while the page shows what it loaded.
        m_settings->selectionMode = 2;
        m_settings->chainAttempts = 7;
        m_settings->changeEveryMinutes = 33;
        m_settings->fasterThanDefault = 1234;
        m_settings->autoChangeChains = 1;
        m_settings->newChainIsDefault = 0;
        page.checkAutomatically()->click();
        typeNumber(page.timeoutEdit(), "20");
        page.apply();
        QCOMPARE(m_settings->chainTimeout.load(), 20u);
        QCOMPARE(int(m_settings->checkChainsAutomatically.load()), 0);
        QCOMPARE(int(m_settings->selectionMode.load()), 2);
        QCOMPARE(int(m_settings->chainAttempts.load()), 7);
        QCOMPARE(m_settings->changeEveryMinutes.load(), 33u);
        QCOMPARE(m_settings->fasterThanDefault.load(), 1234u);
        QCOMPARE(int(m_settings->autoChangeChains.load()), 1);
        QCOMPARE(int(m_settings->newChainIsDefault.load()), 0);
    }

    // The name-resolution option is applied and reset with the page, and kept in options.ini
    // beside whatever else that file holds.
    void chainSettingsResolveOptionGoesToOptionsIni() {
        // The directory and the options file in it are removed when the test ends, so the test
        // needs no cleaning up of its own.
        QTemporaryDir dir;
        // Set before the page is created, so that the page works with the file in the temporary
        // directory from the start.
        m_settings->installDir = dir.path().toStdString();
        const std::string file = optionsPath(m_settings->installDir);
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the page gets to it. A named stream could still hold the line in its
        // buffer.
        std::ofstream(file) << "other_option=5\n";
        ChainSettingsPage page(*m_settings);
        QVERIFY(!page.resolveThroughChain()->isChecked());
        page.resolveThroughChain()->click();
        QVERIFY(page.dirty());
        // Checks first that an unapplied tick is taken back, and only then ticks again and
        // applies.
        page.reset();
        QVERIFY(!page.resolveThroughChain()->isChecked());
        page.resolveThroughChain()->click();
        page.apply();
        QCOMPARE(int(m_settings->resolveNamesThroughChain.load()), 1);
        QVERIFY(messages().isEmpty());
        KeyValueFile stored;
        int error = 0;
        // Reads the file from disk instead of relying on the settings in memory, which apply()
        // changes as well. Both keys are checked because rewriting the file with the new option
        // alone would lose other_option.
        QVERIFY(KeyValueFile::read(file, stored, error) == ReadResult::Ok);
        QCOMPARE(stored.get("resolve_names_through_chain", ""), std::string("1"));
        QCOMPARE(stored.get("other_option", ""), std::string("5"));
        // A fresh Settings object knows only the directory, so the 1 found after loadOptions() can
        // only have come through the file. This covers the way back at the next start.
        Settings reloaded;
        reloaded.installDir = m_settings->installDir;
        loadOptions(reloaded);
        QCOMPARE(int(reloaded.resolveNamesThroughChain.load()), 1);
    }

    // The background check of running chains and the FASTEST choice: off at first, the
    // minutes usable only with the box ticked, kept in options.ini; unticking turns the check
    // off (0) and keeps nothing else.
    void chainBackgroundCheckOptionsGoToOptionsIni() {
        QTemporaryDir dir;
        m_settings->installDir = dir.path().toStdString();
        ChainSettingsPage page(*m_settings);
        QVERIFY(!page.checkRunningChains()->isChecked());
        QVERIFY(!page.checkEveryEdit()->isEnabled());
        QVERIFY(!page.fastestChain()->isChecked());
        QVERIFY(!page.checkEveryEdit()->accessibleName().isEmpty());
        page.checkRunningChains()->click();
        QVERIFY(page.checkEveryEdit()->isEnabled());
        typeNumber(page.checkEveryEdit(), "5000");
        QCOMPARE(shown(page.checkEveryEdit()), QString("1440"));
        typeNumber(page.checkEveryEdit(), "5");
        page.fastestChain()->click();
        page.apply();
        QCOMPARE(m_settings->chainCheckMinutes.load(), 5u);
        QCOMPARE(int(m_settings->fastestChainSelection.load()), 1);
        Settings reloaded;
        reloaded.installDir = m_settings->installDir;
        loadOptions(reloaded);
        QCOMPARE(reloaded.chainCheckMinutes.load(), 5u);
        QCOMPARE(int(reloaded.fastestChainSelection.load()), 1);

        page.checkRunningChains()->click();
        page.apply();
        QCOMPARE(m_settings->chainCheckMinutes.load(), 0u);
        QVERIFY(messages().isEmpty());
    }

    // ---- proxy checker settings ----
    // Checks at once and the judges are options beyond settings.dat: applied into options.ini,
    // the number brought into 1 to 256.
    void checkerOptionsGoToOptionsIni() {
        QTemporaryDir dir;
        m_settings->installDir = dir.path().toStdString();
        CheckerSettingsPage page(*m_settings, m_agent.get());
        QCOMPARE(page.checksAtOnceEdit()->number(), 64LL);
        QVERIFY(page.judgesEdit()->text().isEmpty());
        QVERIFY(!page.checksAtOnceEdit()->accessibleName().isEmpty());
        QVERIFY(!page.judgesEdit()->accessibleName().isEmpty());
        page.checksAtOnceEdit()->setNumber(300);
        page.judgesEdit()->setText(
            QStringLiteral("  http://127.0.0.1:9/get   http://[::1]:9/headers "));
        QVERIFY(page.dirty());
        page.apply();
        QCOMPARE(m_settings->checksAtOnce.load(), 256u);
        QCOMPARE(m_settings->checkerJudges.get(),
                 std::string("http://127.0.0.1:9/get http://[::1]:9/headers"));
        Settings reloaded;
        reloaded.installDir = m_settings->installDir;
        loadOptions(reloaded);
        QCOMPARE(reloaded.checksAtOnce.load(), 256u);
        QCOMPARE(reloaded.checkerJudges.get(), m_settings->checkerJudges.get());
    }

    // What a check measures besides: the fields land in options.ini under the keys the chain
    // checker reads too, the byte cap shown in KB, a number out of range corrected.
    void measuredChecksGoToOptionsIni() {
        QTemporaryDir dir;
        m_settings->installDir = dir.path().toStdString();
        CheckerSettingsPage page(*m_settings, m_agent.get());
        MeasuredChecksGroup* g = page.measured();
        QCOMPARE(g->speedKiB()->number(), 1024LL);
        QVERIFY(!g->history()->isChecked());
        g->speedUrl()->setText(QStringLiteral("http://127.0.0.1:9/big"));
        g->speedKiB()->setNumber(2048);
        g->siteUrl()->setText(QStringLiteral("http://127.0.0.1:9/shop"));
        g->siteText()->setText(QStringLiteral("Welcome"));
        g->history()->click();
        g->badInARow()->setNumber(99);
        QVERIFY(page.dirty());
        page.apply();
        std::ifstream in(dir.filePath(QStringLiteral("options.ini")).toStdString());
        const std::string ini((std::istreambuf_iterator<char>(in)), {});
        for (const char* line :
             {"speed_test_url=http://127.0.0.1:9/big\n", "speed_test_max_bytes=2097152\n",
              "test_site_url=http://127.0.0.1:9/shop\n", "test_site_text=Welcome\n",
              "check_history=1\n", "delete_bad_in_a_row=30\n"})
            QVERIFY2(ini.find(line) != std::string::npos, ini.c_str());
        Settings reloaded;
        reloaded.installDir = m_settings->installDir;
        loadOptions(reloaded);
        QCOMPARE(reloaded.speedTestMaxBytes.load(), 2097152u);
        QCOMPARE(reloaded.deleteBadInARow.load(), 30u);
        QCOMPARE(reloaded.siteTestText.get(), std::string("Welcome"));
    }

    // ---- proxy checker settings ----
    void checkerCorrections_data() {
        QTest::addColumn<int>("field");  // 0 threads, 1 timeout, 2 tunnel port
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("corrected");
        // Typed thread counts are held to 1 to 3, so 7 becomes 3. A stored count above 3 is
        // treated differently, see threadCountAboveThreeShowsAsOne.
        QTest::newRow("threads 7") << 0 << "7"
                                   << "3";
        QTest::newRow("threads 0") << 0 << "0"
                                   << "1";
        QTest::newRow("threads 2") << 0 << "2"
                                   << "2";
        QTest::newRow("timeout 0") << 1 << "0"
                                   << "1";
        QTest::newRow("timeout 150") << 1 << "150"
                                     << "100";
        QTest::newRow("tunnel port 0") << 2 << "0"
                                       << "1";
        QTest::newRow("tunnel port 70000") << 2 << "70000"
                                           << "65535";
    }
    void checkerCorrections() {
        QFETCH(int, field);
        QFETCH(QString, typed);
        QFETCH(QString, corrected);
        CheckerSettingsPage page(*m_settings, m_agent.get());
        // The tunnel port is disabled until the tunnel is ticked. The rows for the other two
        // fields do not need this, and it does not affect them.
        page.useTunnel()->click();
        // The order must match the numbers in the "field" column, since that column is used as the
        // index.
        NumberEdit* edits[3] = {page.threadsEdit(), page.timeoutEdit(), page.tunnelPort()};
        typeNumber(edits[field], typed);
        QCOMPARE(shown(edits[field]), corrected);
    }

    void checkerScriptUrl_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("warned");
        QTest::addColumn<QString>("host");
        QTest::addColumn<uint>("port");
        QTest::newRow("empty scheme only") << "http://" << true << kPlaceholderCheckerHost << 80u;
        QTest::newRow("empty") << "" << true << kPlaceholderCheckerHost << 80u;
        QTest::newRow("explicit port")
            << "http://checker.example:8081/a/check.php" << false << "checker.example" << 8081u;
        QTest::newRow("default port") << "http://10.1.2.3/check.php" << false << "10.1.2.3" << 80u;
        QTest::newRow("no path") << "http://checker.example" << false << "checker.example" << 80u;
        QTest::newRow("https") << "https://checker.example/get" << false << "checker.example"
                               << 443u;
        QTest::newRow("no host") << "http:///check.php" << false << kPlaceholderCheckerHost << 80u;
    }
    void checkerScriptUrl() {
        QFETCH(QString, url);
        QFETCH(bool, warned);
        QFETCH(QString, host);
        QFETCH(uint, port);
        CheckerSettingsPage page(*m_settings, m_agent.get());
        page.scriptUrl()->setText(url);
        page.apply();
        QCOMPARE(messages().contains("SCRIPT URL FIELD IS EMPTY."), warned);
        // The warning does not stop the apply.
        QCOMPARE(QString::fromStdString(m_settings->checkerScriptUrl.get()), url);
        QCOMPARE(QString::fromStdString(m_settings->checkerHost.get()), host);
        QCOMPARE(m_settings->checkerPort.load(), port);
        QCOMPARE(m_agent->addressRefreshes, 1);
        QVERIFY(!page.dirty());
    }

    void tunnelEnabling() {
        CheckerSettingsPage page(*m_settings, m_agent.get());
        QVERIFY(!page.tunnelHost()->isEnabled());
        QVERIFY(!page.tunnelRadio(0)->isEnabled());
        page.useTunnel()->click();
        QVERIFY(page.tunnelHost()->isEnabled());
        QVERIFY(page.tunnelPort()->isEnabled());
        // Login and password depend on two things: the tunnel must be ticked and the type must be
        // the one with authentication. Ticking the tunnel alone enables the host and port only.
        QVERIFY(!page.tunnelLogin()->isEnabled());
        page.tunnelRadio(4)->click();  // SOCKS5 WITH AUTH
        QVERIFY(page.tunnelLogin()->isEnabled());
        QVERIFY(page.tunnelPassword()->isEnabled());
        page.tunnelRadio(3)->click();  // SOCKS5
        QVERIFY(!page.tunnelLogin()->isEnabled());
        // Back to the type with authentication, since the login is filled in next and the stored
        // type is checked below.
        page.tunnelRadio(4)->click();
        page.tunnelHost()->setText("10.0.0.9");
        page.tunnelLogin()->setText("user");
        page.apply();
        // The settings hold a code for the type, not the button's index: button 4 is stored as 32.
        QCOMPARE(int(m_settings->tunnelType.load()), 32);
        QCOMPARE(m_settings->tunnelHost.get(), std::string("10.0.0.9"));
        QCOMPARE(m_settings->tunnelLogin.get(), std::string("user"));
        // Unticking disables every tunnel control; the stored values stay and are written.
        page.useTunnel()->click();
        QVERIFY(!page.tunnelHost()->isEnabled());
        QVERIFY(!page.tunnelLogin()->isEnabled());
        page.apply();
        // Only the switch changes. Host and type keep their values, so ticking the tunnel again
        // later brings the former setup back.
        QCOMPARE(int(m_settings->useProxyTunnel.load()), 0);
        QCOMPARE(m_settings->tunnelHost.get(), std::string("10.0.0.9"));
        QCOMPARE(int(m_settings->tunnelType.load()), 32);
    }

    void basicAuthEnablesLogin() {
        CheckerSettingsPage page(*m_settings, m_agent.get());
        page.show();  // laid out, so the labels beside the fields can be found
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // labelBeside() may return null. QVERIFY leaves the test at that point, before the lines
        // below use the result.
        QVERIFY(labelBeside(&page, page.checkerLogin()));
        QVERIFY(labelBeside(&page, page.checkerPassword()));
        QCOMPARE(labelBeside(&page, page.checkerLogin())->text(), QString("LOGIN"));
        QVERIFY(!page.checkerLogin()->isEnabled());
        // The label has to follow its field, so that both look disabled together.
        QVERIFY(!labelBeside(&page, page.checkerLogin())->isEnabled());
        page.basicAuth()->click();
        QVERIFY(page.checkerLogin()->isEnabled());
        QVERIFY(page.checkerPassword()->isEnabled());
        QVERIFY(labelBeside(&page, page.checkerLogin())->isEnabled());
        QVERIFY(labelBeside(&page, page.checkerPassword())->isEnabled());
        QVERIFY(page.dirty());
    }

    // The tunnel IP field takes only what can become an address, and APPLY refuses an
    // incomplete one instead of storing 0.0.0.0.
    void tunnelAddress_data() {
        // "shown" is the text left after typing, with the refused keys missing, and "stored" is
        // what APPLY writes to the settings.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("stored");  // empty: refused with the warning
        QTest::newRow("complete") << "10.1.2.3"
                                  << "10.1.2.3"
                                  << "10.1.2.3";
        // The zeros stay on screen but are dropped when storing. The parts are read as decimal:
        // 010 gives 10, not the 8 it would be in octal.
        QTest::newRow("leading zeros") << "010.001.2.3"
                                       << "010.001.2.3"
                                       << "10.1.2.3";
        // The third 9 would make 999 and is refused. The keys after it are still taken, which
        // leaves 99.1.1.1.
        QTest::newRow("octet above 255 cannot be typed") << "999.1.1.1"
                                                         << "99.1.1.1"
                                                         << "99.1.1.1";
        // The letter is dropped, and so is the fourth dot, because four parts are already there.
        // The 5 then joins the last part, turning 4 into 45.
        QTest::newRow("letters and a fifth part cannot be typed") << "1a.2.3.4.5"
                                                                  << "1.2.3.45"
                                                                  << "1.2.3.45";
        QTest::newRow("incomplete") << "10.0.0"
                                    << "10.0.0"
                                    << "";
        // An empty field is accepted, unlike an incomplete one, and is stored as 0.0.0.0.
        QTest::newRow("empty is 0.0.0.0") << ""
                                          << ""
                                          << "0.0.0.0";
    }
    void tunnelAddress() {
        QFETCH(QString, typed);
        // Hides the helper function of the same name inside this test, so the field's text is read
        // directly below.
        QFETCH(QString, shown);
        QFETCH(QString, stored);
        // An address that no row types, so a refused apply can be told from one that stored
        // something.
        m_settings->tunnelHost = "192.168.0.1";
        m_settings->checkerScriptUrl = "http://127.0.0.1/check.php";  // no other warning
        CheckerSettingsPage page(*m_settings, m_agent.get());
        // The address field is disabled until the tunnel is ticked, and a disabled field takes no
        // keys.
        page.useTunnel()->click();
        page.tunnelHost()->selectAll();
        QTest::keyClick(page.tunnelHost(), Qt::Key_Delete);
        // Sent key by key because the rows are about single characters being refused, after the
        // old address has been selected and deleted.
        QTest::keyClicks(page.tunnelHost(), typed);
        QCOMPARE(page.tunnelHost()->text(), shown);
        page.apply();
        if (stored.isEmpty()) {
            QCOMPARE(messages(), QStringList{kInvalidTunnelAddress});
            QCOMPARE(m_settings->tunnelHost.get(), std::string("192.168.0.1"));
            // The tunnel was ticked in the page, but the setting is still 0: the address is
            // checked before anything is stored.
            QCOMPARE(int(m_settings->useProxyTunnel.load()), 0);  // nothing applied
            QVERIFY(page.dirty());
        } else {
            QCOMPARE(messages(), QStringList{});
            QCOMPARE(QString::fromStdString(m_settings->tunnelHost.get()), stored);
            QVERIFY(!page.dirty());
        }
    }

    // Every caption fits at the page's minimum size in the font in use, inside the page.
    void captionsFitAtTheMinimumSize_data() {
        QTest::addColumn<PageId>("page");
        const std::pair<const char*, PageId> pages[] = {
            {"settings", PageId::Settings},
            {"chain settings", PageId::ChainSettings},
            {"scheduler", PageId::Scheduler},
            {"checker settings", PageId::CheckerSettings},
            {"log settings", PageId::LogSettings},
            {"log", PageId::Log},
            {"help", PageId::Help},
            {"about", PageId::About}};
        for (const auto& [name, page] : pages) QTest::newRow(name) << page;
    }
    void captionsFitAtTheMinimumSize() {
        QFETCH(PageId, page);
        EventLogStore events(*m_settings);
        GuiServices services;
        services.settings = m_settings.get();
        services.events = &events;
        services.agent = m_agent.get();
        QWidget host;
        std::unique_ptr<Page> made(createStandardPage(page, services, &host));
        QVERIFY(made);
        host.resize(made->minimumPageSize());
        made->setGeometry(QRect(QPoint(0, 0), made->minimumPageSize()));
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        const QRect inside = made->rect();
        for (QWidget* w : made->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(made.get())) continue;
            const auto* label = qobject_cast<QLabel*>(w);
            const bool caption = qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
                                 (label && !label->wordWrap() && !label->text().isEmpty());
            if (!caption || qobject_cast<QToolButton*>(w)) continue;
            const QString name =
                w->metaObject()->className() + QStringLiteral(" ") + w->property("text").toString();
            QVERIFY2(w->width() >= w->sizeHint().width(), qPrintable(name));
            const QRect placed(w->mapTo(made.get(), QPoint(0, 0)), w->size());
            QVERIFY2(inside.contains(placed), qPrintable(name));
        }
    }

    // A change from elsewhere (the control API) shows on an unchanged page at once; a page
    // with edits of its own keeps them.
    void settingsChangedElsewhereShowUnlessThePageHasEdits() {
        m_settings->checkerThreads = 1;
        CheckerSettingsPage page(*m_settings, m_agent.get());
        m_settings->checkerThreads = 2;
        page.handleMessage(ui::SettingsChanged{});
        QCOMPARE(shown(page.threadsEdit()), QString("2"));
        page.markDirty();
        m_settings->checkerThreads = 3;
        page.handleMessage(ui::SettingsChanged{});
        QCOMPARE(shown(page.threadsEdit()), QString("2"));
        QVERIFY(page.dirty());
    }

    void threadCountAboveThreeShowsAsOne() {
        // A stored 9 is shown as 1, whereas a typed 7 is corrected to 3. Loading falls back to the
        // lowest count and typing stops at the highest.
        m_settings->checkerThreads = 9;
        CheckerSettingsPage page(*m_settings, m_agent.get());
        QCOMPARE(shown(page.threadsEdit()), QString("1"));
    }

    // ---- scheduler ----
    void schedulerValidation_data() {
        // Days are a bit mask with one bit for each of the seven day boxes: 0 is no day, 64 only
        // the last box, 127 all of them. The H and M columns are a time of day for AT and an
        // interval for EVERY.
        QTest::addColumn<bool>("updateOn");
        QTest::addColumn<int>("updateDays");
        QTest::addColumn<bool>("updateEvery");
        QTest::addColumn<int>("updateH");
        QTest::addColumn<int>("updateM");
        QTest::addColumn<bool>("checkOn");
        QTest::addColumn<int>("checkDays");
        QTest::addColumn<bool>("checkEvery");
        QTest::addColumn<int>("checkH");
        QTest::addColumn<int>("checkM");
        QTest::addColumn<QString>("warning");
        const QString ok;
        QTest::newRow("update on without days, AT")
            << true << 0 << false << 5 << 0 << false << 64 << false << 6 << 0
            << "PLEASE SELECT DAYS OF WEEK FOR PROXY LIST UPDATE.";
        QTest::newRow("check on without days")
            << false << 64 << false << 5 << 0 << true << 0 << false << 6 << 0
            << "PLEASE SELECT DAYS OF WEEK FOR PROXY LIST CHECKING.";
        // Both halves lack their days, but just one warning is expected: the update half is
        // checked first and ends the apply.
        QTest::newRow("update days before check days")
            << true << 0 << false << 5 << 0 << true << 0 << false << 6 << 0
            << "PLEASE SELECT DAYS OF WEEK FOR PROXY LIST UPDATE.";
        // The interval is checked even though the schedule is off. 0:09 is 9 minutes, one below
        // the minimum, and 0:10 in a later row is just enough.
        QTest::newRow("update every 0:09 while off")
            << false << 64 << true << 0 << 9 << false << 64 << false << 6 << 0
            << "MINIMUM INTERVAL FOR PROXY LIST UPDATING IS 10 MINUTES.";
        QTest::newRow("check every 0:09 while off")
            << false << 64 << false << 5 << 0 << false << 64 << true << 0 << 9
            << "MINIMUM INTERVAL FOR PROXY LIST CHECKING IS 10 MINUTES.";
        QTest::newRow("every 0:10 accepted")
            << true << 1 << true << 0 << 10 << true << 2 << true << 0 << 10 << ok;
        QTest::newRow("every 1:00 accepted")
            << true << 1 << true << 1 << 0 << false << 64 << true << 1 << 0 << ok;
        // 0:05 is a time of day here, five past midnight, so the minimum interval does not apply.
        QTest::newRow("AT 0:05 accepted")
            << true << 127 << false << 0 << 5 << false << 64 << false << 6 << 0 << ok;
    }
    void schedulerValidation() {
        QFETCH(bool, updateOn);
        QFETCH(int, updateDays);
        QFETCH(bool, updateEvery);
        QFETCH(int, updateH);
        QFETCH(int, updateM);
        QFETCH(bool, checkOn);
        QFETCH(int, checkDays);
        QFETCH(bool, checkEvery);
        QFETCH(int, checkH);
        QFETCH(int, checkM);
        QFETCH(QString, warning);
        SchedulerPage page(*m_settings, m_agent.get());
        // Brings one half of the page to the state of the row, whatever it showed before. The on
        // box is clicked only if it differs, as a click toggles it.
        auto set = [](const ScheduleControls& h, bool on, int days, bool every, int hh, int mm) {
            if (h.on->isChecked() != on) h.on->click();
            // Box i belongs to bit i: for 64 only box 6 ends up ticked, for 2 only box 1.
            for (int i = 0; i < 7; ++i)
                if (h.days[i]->isChecked() != bool((days >> i) & 1))
                    h.days[i]->setChecked(!h.days[i]->isChecked());
            (every ? h.every : h.at)->setChecked(true);
            // Set directly: a schedule that is off has its fields disabled, yet they count.
            h.hours->setNumber(hh);
            h.minutes->setNumber(mm);
        };
        set(page.updateHalf(), updateOn, updateDays, updateEvery, updateH, updateM);
        set(page.checkHalf(), checkOn, checkDays, checkEvery, checkH, checkM);
        page.apply();
        if (!warning.isEmpty()) {
            QCOMPARE(messages(), QStringList{warning});
            QCOMPARE(MessageBoxHook::shown()[0].title, QString("WARNING"));
            QVERIFY(page.dirty());
            QCOMPARE(int(m_settings->autoUpdate.load()), 0);  // nothing applied
            // Still the default of 5:00, that is 5 * 65536, with the hours in the upper 16 bits
            // and the minutes in the lower.
            QCOMPARE(m_settings->updateTime.load(), 0x50000u);
            // The checks below are for accepted rows only.
            return;
        }
        QVERIFY(messages().isEmpty());
        QVERIFY(!page.dirty());
        QCOMPARE(int(m_settings->autoUpdate.load()), int(updateOn));
        QCOMPARE(m_settings->updateDays.load(), uint32_t(updateDays));
        // The mode is stored as 1 for EVERY and 0 for AT.
        QCOMPARE(int(m_settings->updateMode.load()), int(updateEvery));
        // A time is packed as hours * 65536 + minutes, so 0:10 is stored as 10 and 1:00 as 65536.
        QCOMPARE(m_settings->updateTime.load(), uint32_t(updateH * 65536 + updateM));
        QCOMPARE(m_settings->checkTime.load(), uint32_t(checkH * 65536 + checkM));
        QCOMPARE(m_settings->checkDays.load(), uint32_t(checkDays));
    }

    void schedulerTimeValuesAndRestart() {
        SchedulerPage page(*m_settings, m_agent.get());
        // Ticked first because the hour and minute fields are disabled while the schedule is off,
        // and this test types into them.
        page.checkHalf().on->click();
        page.checkHalf().every->setChecked(true);
        typeNumber(page.checkHalf().hours, "1");
        typeNumber(page.checkHalf().minutes, "30");
        page.apply();
        // 1:30 is 1 * 65536 + 30.
        QCOMPARE(m_settings->checkTime.load(), 65566u);
        // Only the check interval restarts; the update schedule is off and unchanged.
        QCOMPARE(m_agent->restarts, std::vector<bool>{true});
        page.updateHalf().on->click();
        typeNumber(page.updateHalf().hours, "5");
        typeNumber(page.updateHalf().minutes, "0");
        page.apply();
        // 5:00 is 5 * 65536. The restart list below still has its one entry from the first apply,
        // so an unchanged check interval is not restarted by a later apply either.
        QCOMPARE(m_settings->updateTime.load(), 327680u);
        QCOMPARE(m_agent->restarts, std::vector<bool>{true});  // AT mode: no restart
    }

    void schedulerCorrections_data() {
        QTest::addColumn<bool>("hours");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("corrected");
        // Hours stop at 23 and minutes at 59, so 60 minutes become 59 and do not carry over into
        // the hours.
        QTest::newRow("hours 99") << true << "99"
                                  << "23";
        QTest::newRow("hours 23") << true << "23"
                                  << "23";
        QTest::newRow("minutes 75") << false << "75"
                                    << "59";
        QTest::newRow("minutes 60") << false << "60"
                                    << "59";
        QTest::newRow("minutes 59") << false << "59"
                                    << "59";
    }
    void schedulerCorrections() {
        QFETCH(bool, hours);
        QFETCH(QString, typed);
        QFETCH(QString, corrected);
        SchedulerPage page(*m_settings, m_agent.get());
        // Both halves are switched on because the hour rows use the update half and the minute
        // rows the check half.
        page.updateHalf().on->click();
        page.checkHalf().on->click();
        NumberEdit* e = hours ? page.updateHalf().hours : page.checkHalf().minutes;
        typeNumber(e, typed);
        QCOMPARE(shown(e), corrected);
    }

    void schedulerEnabling() {
        SchedulerPage page(*m_settings, m_agent.get());
        QVERIFY(!page.updateHalf().days[0]->isEnabled());
        QVERIFY(!page.updateHalf().hoursLabel->isEnabled());
        QVERIFY(!page.updateHalf().minutesLabel->isEnabled());
        page.updateHalf().on->click();
        QVERIFY(page.updateHalf().days[0]->isEnabled());
        QVERIFY(page.updateHalf().hours->isEnabled());
        QVERIFY(page.updateHalf().hoursLabel->isEnabled());
        QVERIFY(page.updateHalf().minutesLabel->isEnabled());
        // Each half follows its own on box: switching on the update schedule must leave the check
        // half disabled.
        QVERIFY(!page.checkHalf().hoursLabel->isEnabled());
        QVERIFY(!page.checkHalf().days[0]->isEnabled());
        QVERIFY(page.dirty());
    }

    // ---- log settings ----
    void logLimitCorrection_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("corrected");
        // The limit is held to 100 to 99999. 100000 is one above the top and has a sixth digit,
        // which the field accepts and then corrects.
        QTest::newRow("50") << "50"
                            << "100";
        QTest::newRow("100") << "100"
                             << "100";
        QTest::newRow("99999") << "99999"
                               << "99999";
        QTest::newRow("100000") << "100000"
                                << "99999";
        QTest::newRow("123456") << "123456"
                                << "99999";
    }
    void logLimitCorrection() {
        QFETCH(QString, typed);
        QFETCH(QString, corrected);
        LogSettingsPage page(*m_settings);
        typeNumber(page.limitEdit(), typed);
        QCOMPARE(shown(page.limitEdit()), corrected);
        // Applied as well, to show that the corrected number is what gets stored, not the one
        // typed.
        page.apply();
        QCOMPARE(QString::number(m_settings->logLimit.load()), corrected);
    }

    void logSettingsApply() {
        m_settings->logLimit = 5;  // out of range in the file: shown corrected
        LogSettingsPage page(*m_settings);
        QCOMPARE(shown(page.limitEdit()), QString("100"));
        page.eventBox(0)->click();
        page.clearOnExit()->click();
        page.apply();
        QCOMPARE(int(m_settings->logRequests.load()), 0);
        // Only the first event box was clicked, so the setting for errors must keep its 1.
        QCOMPARE(int(m_settings->logErrors.load()), 1);
        QCOMPARE(int(m_settings->clearLogsOnExit.load()), 1);
        // The limit was not edited here. The apply stores the corrected number on screen, which
        // replaces the 5.
        QCOMPARE(m_settings->logLimit.load(), 100u);
    }
};

// Supplies main() with the application object that widgets need. The class with Q_OBJECT is
// defined in a source file, so its moc output is included after it; without that the build would
// lack the class's meta-object.
QTEST_MAIN(SettingsPagesTest)
#include "SettingsPagesTest.moc"
