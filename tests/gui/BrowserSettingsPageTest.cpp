// The browser settings page: its captions and lists, APPLY and RESET of the identity, the
// three tabs with their messages and the running-browser question, the system proxy of GNOME
// and KDE Plasma put back at exit, and an identity applied on the page reaching the very next
// request through a real agent.
#include <QCheckBox>
#include <QListWidget>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "../e2e/E2eHarness.h"
#include "GuiTestSupport.h"
#include "agent/AgentCore.h"
#include "agent/HeadlessNotifier.h"
#include "browser/BrowserIdentity.h"
#include "browser/KdeSystemProxy.h"
#include "browser/SystemProxy.h"
#include "core/Options.h"
#include "gui/browser/BrowserSettingsPage.h"
#include "gui/browser/BrowserTargetsPanel.h"
#include "gui/shell/MessageBox.h"
#include "support/MessageSinks.h"

using namespace orq;
using namespace orq::gui;
using namespace orq::gui::test;
using orq::test::TempDir;
namespace fs = std::filesystem;

namespace {

// Before anything reads them: a home, a configuration folder and a GSettings store of the
// test's own, so nothing here reaches the tester's desktop or browsers.
struct Scratch {
    // Everything the run writes outside its TempDirs goes below this folder, since HOME and
    // XDG_CONFIG_HOME both point into it. Removing it therefore removes all of that at once.
    std::string dir;
    Scratch() {
        // mkdtemp() writes the unique name over the six X characters in place, so the template has
        // to be a writable array and not a string literal.
        char name[] = "/tmp/orq-browser-page-XXXXXX";
        dir = ::mkdtemp(name);
        ::setenv("HOME", (dir + "/home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
        ::setenv("GSETTINGS_BACKEND", "keyfile", 1);
        ::setenv("XDG_CURRENT_DESKTOP", "TEST", 1);
        // Only the home folder is made here. The configuration folder is named in the environment
        // but left to whoever first writes into it.
        fs::create_directories(dir + "/home");
    }
    ~Scratch() {
        // The error_code form of remove_all() reports failure without throwing. A destructor that
        // throws would end the process, and this one runs after the tests have given their
        // results.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};
// A namespace-scope object is constructed before main() builds the application and destroyed after
// main() returns. The variables are thus set before Qt starts, and the folder outlives every test
// function.
const Scratch kScratch;

// Reads the entries in display order, so a comparison with a literal list checks the order as well
// as the texts.
QStringList items(QComboBox* combo) {
    QStringList out;
    for (int i = 0; i < combo->count(); ++i) out << combo->itemText(i);
    return out;
}

QStringList toQt(const std::vector<std::string>& v) {
    QStringList out;
    for (const auto& s : v) out << QString::fromStdString(s);
    return out;
}

// Gives title and message of each recorded box, oldest first. The tests compare the whole list, so
// an extra box, a lost one or a change of order fails them. init() empties the record before each
// test.
std::vector<std::pair<QString, QString>> shownBoxes() {
    std::vector<std::pair<QString, QString>> out;
    for (const auto& m : MessageBoxHook::shown()) out.emplace_back(m.title, m.message);
    return out;
}

// The parent folders come first because an ofstream does not create them. The stream is a
// temporary, closed at the end of the statement, so the file is complete on return. Zero bytes
// inside the text are written too, as the string carries its length.
void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Clears first, so that the given row is the sole selection afterwards. The row must exist: item()
// returns null past the end of the list.
void selectRow(QListWidget* list, int row) {
    list->clearSelection();
    list->item(row)->setSelected(true);
}

// A data directory with settings.dat (free port, agent ON) and the country files.
struct AgentData {
    // The directory is deleted together with this object. A test declares its AgentData before the
    // AgentCore that works in it, so the core is destroyed first and the folder second.
    TempDir dir;
    // Chosen once: the same number goes into settings.dat and into the addresses the tests check
    // and send requests to.
    uint16_t port = orq::test::freeLoopbackPort();
    // The order matters. The defaults are applied before the port and the agent switch, so they
    // cannot overwrite these two, and the file is saved before a core is built on the directory,
    // because the core learns the port from it.
    AgentData() {
        orq::test::CollectingSink sink;
        Settings s;
        s.installDir = dir.path();
        s.applyDefaults();
        s.listenPort = port;
        s.agentOn = 1;
        s.save(sink);
        agent::AgentCore::installShippedFiles(dir.path(), agent::AgentCore::shippedCountriesDir());
    }
};

}  // namespace

class BrowserSettingsPageTest : public QObject {
    Q_OBJECT
private:
    // init() builds all of these anew before each test function, so what one test applies or
    // selects is not there for the next.
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<TempDir> m_dir;
    std::unique_ptr<orq::test::CollectingSink> m_sink;
    // A desktop proxy over an empty list of desktops: a page built with it has no desktop to
    // change.
    std::unique_ptr<browser::DesktopSystemProxy> m_noDesktop;
    std::unique_ptr<agent::SystemProxyFollower> m_follower;

    // A page over default settings, a home folder of its own and an empty process list.
    std::unique_ptr<BrowserSettingsPage> makePage(const std::string& procRoot = {}) {
        // Without an argument the page gets a fresh, empty process folder and so finds no running
        // browser. The Firefox test passes a folder holding one process instead.
        // create_directories() does nothing when the folder is already there.
        const std::string proc = procRoot.empty() ? m_dir->file("proc") : procRoot;
        fs::create_directories(proc);
        // The page works on the fixture's own Settings object, which is why a test can read
        // m_settings straight after apply().
        return std::make_unique<BrowserSettingsPage>(
            *m_settings, m_follower.get(), browser::BrowserPaths{m_dir->file("home"), proc});
    }

private slots:
    void init() {
        m_settings = defaultSettings();
        // The Firefox test looks for this number in prefs.js, as network.proxy.http_port with the
        // value 8080.
        m_settings->listenPort = 8080;
        m_dir = std::make_unique<TempDir>();
        m_sink = std::make_unique<orq::test::CollectingSink>();
        m_noDesktop =
            std::make_unique<browser::DesktopSystemProxy>(std::vector<browser::DesktopProxy*>{});
        m_follower =
            std::make_unique<agent::SystemProxyFollower>(*m_noDesktop, m_dir->path(), *m_sink);
        // From here on message boxes are recorded instead of waiting for a user, and questions
        // take their answer from queueAnswer(). A question with no answer queued counts as NO,
        // which the Firefox test relies on.
        MessageBoxHook::activate();
        MessageBoxHook::clear();
    }
    // QtTest calls this after a failed test function too, so the hook does not stay active past
    // the test that used it.
    void cleanup() { MessageBoxHook::deactivate(); }

    void captionsAndLists() {
        auto page = makePage();
        // The referrer entries are compared with the list of the browser module, so the page and
        // the module cannot drift apart. The two entries that other tests select by text are
        // looked up by name as well.
        QCOMPARE(items(page->referrerCombo()), toQt(browser::referrerChoices()));
        QVERIFY(items(page->referrerCombo()).contains(QStringLiteral("EMPTY REFERRER")));
        QVERIFY(items(page->referrerCombo()).contains(QStringLiteral("DON'T CHANGE REFERRER")));
        QCOMPARE(items(page->browserCombo()),
                 QStringList({"INTERNET EXPLORER 8.0", "FIREFOX 3.6", "SAFARI 4.0", "OPERA 10.6",
                              "INTERNET EXPLORER 7.0", "INTERNET EXPLORER 6.0",
                              "INTERNET EXPLORER 5.5"}));
        QCOMPARE(items(page->osCombo()),
                 QStringList({"WINDOWS 7", "WINDOWS VISTA", "MAC OS", "LINUX", "WINDOWS XP",
                              "WINDOWS 2003", "WINDOWS 2000", "WINDOWS ME", "WINDOWS NT",
                              "WINDOWS 98", "WINDOWS 95"}));
        QCOMPARE(page->changeIdentityBox()->text(),
                 QStringLiteral("CHANGE BROWSER AND COMPUTER INFORMATION"));
        QCOMPARE(page->blockAppletsBox()->text(), QStringLiteral("BLOCK JAVA APPLETS"));
        QCOMPARE(page->blockScriptsBox()->text(), QStringLiteral("BLOCK SCRIPTS"));
        QCOMPARE(page->applyButton()->text(), QStringLiteral("APPLY"));
        QCOMPARE(page->resetButton()->text(), QStringLiteral("RESET"));
        BrowserTargetsPanel* t = page->targets();
        QCOMPARE(t->tabs()->count(), 3);
        // The trailing space is part of each tab caption, and the comparison is exact.
        QCOMPARE(t->tabs()->tabText(0), QStringLiteral("SYSTEM PROXY "));
        QCOMPARE(t->tabs()->tabText(1), QStringLiteral("OPERA "));
        QCOMPARE(t->tabs()->tabText(2), QStringLiteral("FIREFOX "));
        QCOMPARE(t->setButton()->text(), QStringLiteral("SET PROXY SETTINGS"));
        QCOMPARE(t->removeButton()->text(), QStringLiteral("REMOVE PROXY SETTINGS"));
        QCOMPARE(t->refreshButton()->text(), QStringLiteral("REFRESH"));
        QCOMPARE(t->addButton()->text(), QStringLiteral("ADD"));
        QCOMPARE(t->deleteButton()->text(), QStringLiteral("DELETE"));
        QCOMPARE(t->restoreOnExit()->text(), QStringLiteral("RESTORE SYSTEM PROXY ON EXIT"));
        // The page opens on the system proxy tab, whose list holds a single entry that stands for
        // no file.
        QCOMPARE(t->list()->count(), 1);
        QCOMPARE(t->list()->item(0)->text(), QStringLiteral("LAN Connection"));
        // ADD and DELETE only for the file tabs; the exit option only for the system proxy.
        QVERIFY(!t->addButton()->isEnabled());
        QVERIFY(!t->deleteButton()->isEnabled());
        // isHidden() is asked and not isVisible(), because the page is never shown here.
        // isVisible() would be false for every child, while isHidden() tells whether the panel hid
        // this one.
        QVERIFY(!t->restoreOnExit()->isHidden());
        t->tabs()->setCurrentIndex(2);
        QVERIFY(t->addButton()->isEnabled() && t->deleteButton()->isEnabled());
        QVERIFY(t->restoreOnExit()->isHidden());
        // Every field without text of its own has an accessible name.
        for (QWidget* w : std::initializer_list<QWidget*>{
                 page->referrerCombo(), page->browserCombo(), page->osCombo(),
                 page->userAgentField(), t->list(), t->tabs()})
            QVERIFY(!w->accessibleName().isEmpty());
    }

    void dirtyMarkingAndEnabling() {
        auto page = makePage();
        QVERIFY(!page->dirty());
        QVERIFY(!page->applyButton()->isEnabled() && !page->resetButton()->isEnabled());
        QVERIFY(!page->browserCombo()->isEnabled() && !page->osCombo()->isEnabled());
        // The click goes 5 pixels from the left edge at half height, onto the check mark. A click
        // in the centre, the default, can miss when the box is wider than its caption, since a
        // check box reacts only on its mark and text.
        QTest::mouseClick(page->changeIdentityBox(), Qt::LeftButton, {},
                          QPoint(5, page->changeIdentityBox()->height() / 2));
        QVERIFY(page->changeIdentityBox()->isChecked());
        QVERIFY(page->dirty());
        QVERIFY(page->applyButton()->isEnabled() && page->resetButton()->isEnabled());
        QVERIFY(page->browserCombo()->isEnabled() && page->osCombo()->isEnabled());
        // reset() loads the controls from the settings again. Nothing has been applied, so the
        // identity box goes back to unchecked, and the two combos it governs are disabled with it.
        page->reset();
        QVERIFY(!page->dirty() && !page->changeIdentityBox()->isChecked());
        QVERIFY(!page->browserCombo()->isEnabled());
        QVERIFY(!page->applyButton()->isEnabled());
        // The index has to differ from the current one: selecting the entry already shown emits no
        // change, and the page would stay clean.
        page->referrerCombo()->setCurrentIndex(3);
        QVERIFY(page->dirty());
        // Leaving a dirty page asks nothing.
        QVERIFY(page->mayLeave());
        QVERIFY(MessageBoxHook::shown().empty());
    }

    void applyStoresWhatTheControlsShow() {
        auto page = makePage();
        page->changeIdentityBox()->setChecked(true);
        // The user agent field follows both combos before anything is applied. WINDOWS XP supplies
        // "Windows NT 5.1" and INTERNET EXPLORER 8.0 supplies "MSIE 8.0".
        page->osCombo()->setCurrentText(QStringLiteral("WINDOWS XP"));
        page->browserCombo()->setCurrentText(QStringLiteral("INTERNET EXPLORER 8.0"));
        QCOMPARE(page->userAgentField()->text(),
                 QStringLiteral("Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 5.1)"));
        page->referrerCombo()->setCurrentText(QStringLiteral("DON'T CHANGE REFERRER"));
        page->blockScriptsBox()->setChecked(true);
        page->apply();
        QVERIFY(!page->dirty() && !page->applyButton()->isEnabled());
        QCOMPARE(m_settings->changeBrowserIdentity.load(), uint8_t(1));
        QCOMPARE(m_settings->effectiveUserAgent.get(),
                 std::string("Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 5.1)"));
        QCOMPARE(m_settings->systemName.get(), std::string("WINDOWS XP"));
        // "DON'T CHANGE REFERRER" is stored as flag 0 with an empty text. "EMPTY REFERRER",
        // applied further down, is stored with the same empty text but flag 1, so the flag alone
        // tells the two apart.
        QCOMPARE(m_settings->changeReferrer.load(), uint8_t(0));
        QCOMPARE(m_settings->referrer.get(), std::string());
        QCOMPARE(m_settings->blockScripts.load(), uint8_t(1));
        QCOMPARE(m_settings->blockApplets.load(), uint8_t(0));

        // A browser typed by the user; then RESET brings back what was applied.
        page->osCombo()->setCurrentText(QStringLiteral("LINUX"));
        // A typed name that is not in the list goes into the user agent as it stands: "LYNX 2.9"
        // with LINUX gives "compatible; LYNX 2.9; X11; Linux i686; en".
        page->browserCombo()->setEditText(QStringLiteral("LYNX 2.9"));
        QCOMPARE(page->userAgentField()->text(),
                 QStringLiteral("Mozilla/4.0 (compatible; LYNX 2.9; X11; Linux i686; en)"));
        page->referrerCombo()->setCurrentText(QStringLiteral("EMPTY REFERRER"));
        // RESET returns to the values last applied, WINDOWS XP and INTERNET EXPLORER 8.0, and not
        // to the defaults the page started with.
        page->reset();
        QCOMPARE(page->osCombo()->currentText(), QStringLiteral("WINDOWS XP"));
        QCOMPARE(page->browserCombo()->currentText(), QStringLiteral("INTERNET EXPLORER 8.0"));
        QCOMPARE(page->referrerCombo()->currentText(), QStringLiteral("DON'T CHANGE REFERRER"));
        page->browserCombo()->setEditText(QStringLiteral("LYNX 2.9"));
        page->referrerCombo()->setCurrentText(QStringLiteral("EMPTY REFERRER"));
        page->apply();
        QCOMPARE(m_settings->browserName.get(), std::string("LYNX 2.9"));
        QCOMPARE(m_settings->changeReferrer.load(), uint8_t(1));
        QCOMPARE(m_settings->referrer.get(), std::string());
    }

    void firefoxTabWritesTheSelectedFilesAndAsksAboutARunningFirefox() {
        const fs::path home = m_dir->file("home");
        // The file lies below the home folder that makePage() hands to the page, so the page finds
        // it by its own search. Its path is then the text of the list entry.
        const fs::path prefs = home / ".mozilla/firefox/abcd.default/prefs.js";
        const std::string original = "user_pref(\"browser.startup.page\", 3);\n";
        writeText(prefs, original);
        // A running "firefox": a copy of sleep under that name, the only process the page sees.
        const fs::path exe = m_dir->file("bin/firefox");
        fs::create_directories(exe.parent_path());
        // This has to be a copy. With a symbolic link, the exe link of the process would name the
        // real sleep program, and the page would see no "firefox".
        fs::copy_file("/bin/sleep", exe);
        orq::test::ChildProcess firefox({exe.string(), "60"}, {}, "");
        const fs::path proc = m_dir->file("fakeproc");
        fs::create_directories(proc);
        // The process folder holds one entry, a link to the real one of the child. The page reads
        // true data about that process and sees no other, so a Firefox of the tester's own cannot
        // be asked about or closed.
        fs::create_directory_symlink("/proc/" + std::to_string(firefox.pid()),
                                     proc / std::to_string(firefox.pid()));
        // Until the child has executed the copy, its exe link names another program. The page may
        // look for a running Firefox only after that.
        QVERIFY(orq::test::pollUntil([&] {
            return fs::read_symlink("/proc/" + std::to_string(firefox.pid()) + "/exe") == exe;
        }));

        auto page = makePage(proc.string());
        BrowserTargetsPanel* t = page->targets();
        t->tabs()->setCurrentIndex(2);
        QCOMPARE(t->list()->count(), 1);
        QCOMPARE(t->list()->item(0)->text(), QString::fromStdString(prefs.string()));

        t->setButton()->click();  // nothing selected
        selectRow(t->list(), 0);
        t->setButton()->click();  // Firefox runs: NO
        // NO leaves the file byte for byte as it was and the process alive.
        QCOMPARE(orq::test::readFile(prefs), original);
        QVERIFY(firefox.running());
        MessageBoxHook::queueAnswer(true);
        t->setButton()->click();  // YES: Firefox is closed, then the file written
        QVERIFY(!firefox.running());
        QVERIFY(orq::test::readFile(prefs).find("user_pref(\"network.proxy.http_port\",8080);") !=
                std::string::npos);
        // Firefox is gone by now, so REMOVE asks nothing. The question is therefore recorded
        // twice, once for each of the two SET clicks with a file selected.
        t->removeButton()->click();
        QVERIFY(orq::test::readFile(prefs).find("network.proxy") == std::string::npos);

        const QString question = QStringLiteral(
            "Firefox IS OPEN. TO SET/REMOVE ORVANDELQUISTRAM SETTINGS IT'S NECESSARY TO CLOSE "
            "IT.\nDO YOU WANT TO CLOSE Firefox NOW?");
        // One box for the click without a selection, the question answered NO with nothing after
        // it, the question answered YES with its COMPLETED, and the COMPLETED of REMOVE.
        const std::vector<std::pair<QString, QString>> expected = {
            {"WARNING",
             "PLEASE, SELECT FIREFOX CONFIGURATION FILE YOU WANT TO SET ORVANDELQUISTRAM "
             "SETTINGS IN."},
            {"WARNING", question},
            {"WARNING", question},
            {"ORVANDELQUISTRAM", "COMPLETED."},
            {"ORVANDELQUISTRAM", "COMPLETED."},
        };
        QCOMPARE(shownBoxes(), expected);
    }

    void filesThatAreNotPreferenceFilesAreLeftUntouched() {
        const fs::path home = m_dir->file("home");
        // The length is given because the literal contains a zero byte: 10 characters of
        // "user_pref(" and 4 bytes after it make 14. Without it the string would end at the
        // bracket and the file would hold plain text.
        const std::string binary("user_pref(\0\x01\x02\x03", 14);
        writeText(home / ".mozilla/firefox/abcd.default/prefs.js", binary);
        writeText(home / ".opera/operaprefs.ini", binary);
        auto page = makePage();
        BrowserTargetsPanel* t = page->targets();
        // Opera comes first and Firefox second, which is the order of the boxes in the expected
        // list.
        for (int tab : {1, 2}) {
            t->tabs()->setCurrentIndex(tab);
            QCOMPARE(t->list()->count(), 1);
            selectRow(t->list(), 0);
            // makePage() gave an empty process folder, so no question about a running browser
            // comes before the file is examined.
            t->setButton()->click();
            QCOMPARE(orq::test::readFile(t->list()->item(0)->text().toStdString()), binary);
        }
        const QString firefox =
            QString::fromStdString((home / ".mozilla/firefox/abcd.default/prefs.js").string());
        const QString opera = QString::fromStdString((home / ".opera/operaprefs.ini").string());
        // Each SET shows two boxes: ERROR names the file that was refused, and COMPLETED closes
        // the run over the selection.
        const std::vector<std::pair<QString, QString>> expected = {
            {"ERROR", "THE FILE " + opera + " IS NOT A PREFERENCE FILE. IT WAS LEFT UNTOUCHED."},
            {"ORVANDELQUISTRAM", "COMPLETED."},
            {"ERROR", "THE FILE " + firefox + " IS NOT A PREFERENCE FILE. IT WAS LEFT UNTOUCHED."},
            {"ORVANDELQUISTRAM", "COMPLETED."},
        };
        QCOMPARE(shownBoxes(), expected);
        // DELETE forgets the selected entry, in memory only.
        t->deleteButton()->click();
        QCOMPARE(t->list()->count(), 0);
        // addFile() takes the path directly, so no file dialog opens. The entry just deleted can
        // be added again.
        t->addFile(firefox);
        QCOMPARE(t->list()->count(), 1);
    }

    // GNOME (GSettings' keyfile store) and KDE Plasma (kioslaverc) under a real agent: SET on
    // the page, the exit puts back what SET replaced, the option is kept in options.ini.
    void systemProxyFollowsTheProgram() {
        AgentData data;
        const std::string config = data.dir.file("kde");
        const std::string kioslaverc = config + "/kioslaverc";
        // The exact text of the file before SET. It is compared byte for byte after the exit, so a
        // restore that only set the same values in another layout would fail.
        const std::string users = "[Proxy Settings]\nProxyType=0\n";
        writeText(kioslaverc, users);
        browser::GnomeSystemProxy gnome;
        QVERIFY2(gnome.available(), "gsettings-desktop-schemas must be installed");
        // Brings the store to a known start without a proxy. The exit has to return to exactly
        // this, read back below as mode "none".
        QVERIFY(gnome.remove());
        browser::KdeSystemProxy kde(config, "", "KDE");
        orq::test::CollectingSink sink;
        agent::HeadlessNotifier ui;
        agent::AgentCore core(data.dir.path(), sink, ui);
        // The core receives plain pointers to the two desktops on the stack. Both are declared
        // before the core, so they outlive it. They are handed over before startUp(), so the agent
        // works with them from its start.
        core.setDesktopProxy(std::make_unique<browser::DesktopSystemProxy>(
            std::vector<browser::DesktopProxy*>{&gnome, &kde}));
        core.startUp();

        // Page and core share one follower, core.systemProxy(). SET on the page goes through it,
        // and so the core's shutdown can put back what was replaced.
        auto page = std::make_unique<BrowserSettingsPage>(
            core.settings(), &core.systemProxy(),
            browser::BrowserPaths{m_dir->file("home"), m_dir->file("home")});
        BrowserTargetsPanel* t = page->targets();
        QVERIFY(t->restoreOnExit()->isChecked());
        // The option is written at the click, without APPLY. The second click below turns it on
        // again, which the restore at the exit depends on.
        t->restoreOnExit()->click();
        QCOMPARE(orq::test::readFile(orq::optionsPath(data.dir.path())),
                 std::string("restore_system_proxy_on_exit=0\n"));
        t->restoreOnExit()->click();
        selectRow(t->list(), 0);
        t->setButton()->click();
        QVERIFY(gnome.pointsAt("127.0.0.1", data.port));
        QVERIFY(kde.pointsAt("127.0.0.1", data.port));
        const std::vector<std::pair<QString, QString>> expected = {
            {"ORVANDELQUISTRAM", "COMPLETED.\nDESKTOPS CHANGED: GNOME, KDE PLASMA."}};
        QCOMPARE(shownBoxes(), expected);

        core.shutdown();
        QVERIFY(!gnome.pointsAt("127.0.0.1", data.port));
        std::string mode, host;
        int port = 0;
        // Only the mode is compared; host and port are read because the call fills them in as
        // well.
        QVERIFY(gnome.read(mode, "http", host, port));
        QCOMPARE(mode, std::string("none"));
        QCOMPARE(orq::test::readFile(kioslaverc), users);
        // An empty sink shows that neither the change nor the restore logged anything.
        QCOMPARE(sink.messages, std::string());
    }

    // "AUTOMATIC (PAC)" picked with the keyboard, kept in options.ini, used by SET on GNOME and
    // KDE Plasma; the exit puts back both desktops as they were.
    void systemProxyAutomaticMode() {
        AgentData data;
        const std::string config = data.dir.file("kde");
        const std::string kioslaverc = config + "/kioslaverc";
        const std::string users =
            "[Proxy Settings]\nProxyType=1\nhttpProxy=http://proxy.lan 3128\n";
        writeText(kioslaverc, users);
        browser::GnomeSystemProxy gnome;
        QVERIFY2(gnome.available(), "gsettings-desktop-schemas must be installed");
        QVERIFY(gnome.remove());
        browser::KdeSystemProxy kde(config, "", "KDE");
        orq::test::CollectingSink sink;
        agent::HeadlessNotifier ui;
        agent::AgentCore core(data.dir.path(), sink, ui);
        core.setDesktopProxy(std::make_unique<browser::DesktopSystemProxy>(
            std::vector<browser::DesktopProxy*>{&gnome, &kde}));
        core.startUp();

        auto page = std::make_unique<BrowserSettingsPage>(
            core.settings(), &core.systemProxy(),
            browser::BrowserPaths{m_dir->file("home"), m_dir->file("home")});
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        BrowserTargetsPanel* t = page->targets();
        QCOMPARE(t->manualMode()->text(), QStringLiteral("MANUAL"));
        QCOMPARE(t->pacMode()->text(), QStringLiteral("AUTOMATIC (PAC)"));
        QVERIFY(t->manualMode()->isChecked());  // as before, for existing users
        for (QWidget* w :
             std::initializer_list<QWidget*>{t->modeChoice(), t->manualMode(), t->pacMode()}) {
            QVERIFY(!w->accessibleName().isEmpty());
            QVERIFY(w->isVisible());
        }
        QVERIFY(t->pacMode()->focusPolicy() & Qt::TabFocus);
        // Only on the system proxy tab.
        t->tabs()->setCurrentIndex(1);
        QVERIFY(!t->modeChoice()->isVisible());
        t->tabs()->setCurrentIndex(0);

        t->manualMode()->setFocus();
        QTest::keyClick(t->manualMode(), Qt::Key_Right);
        QVERIFY(t->pacMode()->isChecked());
        QCOMPARE(orq::test::readFile(orq::optionsPath(data.dir.path())),
                 std::string("system_proxy_mode=pac\n"));

        selectRow(t->list(), 0);
        t->setButton()->click();
        const std::string url = "http://127.0.0.1:" + std::to_string(data.port) + "/proxy.pac";
        QCOMPARE(gnome.capture().at("gnome.mode"), std::string("'auto'"));
        QCOMPARE(gnome.capture().at("gnome.autoconfig-url"), "'" + url + "'");
        QCOMPARE(kde.capture().at("kde.ProxyType"), std::string("2"));
        QCOMPARE(kde.capture().at("kde.Proxy Config Script"), url);
        const std::vector<std::pair<QString, QString>> expected = {
            {"ORVANDELQUISTRAM", "COMPLETED.\nDESKTOPS CHANGED: GNOME, KDE PLASMA."}};
        QCOMPARE(shownBoxes(), expected);

        // A page opened later shows the choice kept.
        BrowserSettingsPage again(core.settings(), &core.systemProxy(),
                                  browser::BrowserPaths{m_dir->file("home"), m_dir->file("home")});
        QVERIFY(again.targets()->pacMode()->isChecked());

        core.shutdown();
        QCOMPARE(gnome.capture().at("gnome.mode"), std::string("'none'"));
        QCOMPARE(orq::test::readFile(kioslaverc), users);
        QCOMPARE(sink.messages, std::string());
    }

    // The identity chosen on the page reaches the next request: curl through the agent's real
    // listener to an origin on loopback.
    void appliedIdentityReachesTheNextRequest() {
        AgentData data;
        orq::test::CollectingSink sink;
        agent::HeadlessNotifier ui;
        agent::AgentCore core(data.dir.path(), sink, ui);
        core.setDesktopProxy(
            std::make_unique<browser::DesktopSystemProxy>(std::vector<browser::DesktopProxy*>{}));
        core.startUp();
        // Waits for the listener before curl runs, since a request sent too early would be
        // refused.
        QVERIFY(orq::test::pollUntil([&] { return orq::test::portListening(data.port); }));
        orq::test::OriginServer origin;
        // The script opens in capitals and closes in small letters, so the filter has to match
        // tags without regard to case.
        origin.setPage("/page.html",
                       "<html><p>A</p><SCRIPT>alert(1)</script><p>B</p><noscript>C</noscript>"
                       "</html>",
                       "text/html");

        auto page = std::make_unique<BrowserSettingsPage>(
            core.settings(), &core.systemProxy(),
            browser::BrowserPaths{m_dir->file("home"), m_dir->file("home")});
        page->changeIdentityBox()->setChecked(true);
        page->osCombo()->setCurrentText(QStringLiteral("MAC OS"));
        page->browserCombo()->setCurrentText(QStringLiteral("FIREFOX 3.6"));
        page->referrerCombo()->setCurrentIndex(2);  // the Google home page
        page->blockScriptsBox()->setChecked(true);
        page->apply();

        std::string body;
        const int rc = orq::test::runCommand(
            {"curl", "-s", "--max-time", "20", "-x",
             "http://127.0.0.1:" + std::to_string(data.port), "-H", "User-Agent: curl-itself", "-H",
             "Referer: http://where.i.was/",
             "http://127.0.0.1:" + std::to_string(origin.port()) + "/page.html"},
            body);
        QCOMPARE(rc, 0);
        const std::string seen = origin.lastRequest();
        QVERIFY2(seen.find("User-Agent: Mozilla/5.0 (Macintosh; U; Intel Mac OS X; en) "
                           "Gecko/20080701 Firefox/3.6.3\r\n") != std::string::npos,
                 seen.c_str());
        // Combo index 2 and address index 1 are the same choice: the combo has one more entry
        // ahead of the addresses.
        QVERIFY2(
            seen.find("Referer: " + browser::referrerAddresses()[1] + "\r\n") != std::string::npos,
            seen.c_str());
        // The client's own values must be gone as well. A header added beside the old one would
        // pass the checks above and fail here.
        QVERIFY(seen.find("curl-itself") == std::string::npos);
        QVERIFY(seen.find("where.i.was") == std::string::npos);
        // The script is cut out together with its content, which leaves the two paragraphs side by
        // side.
        QVERIFY2(body.find("<p>A</p><p>B</p>") != std::string::npos, body.c_str());
        QVERIFY(body.find("alert") == std::string::npos);

        // Switched off again on the page: the next request goes as the client sent it.
        page->changeIdentityBox()->setChecked(false);
        page->referrerCombo()->setCurrentText(QStringLiteral("DON'T CHANGE REFERRER"));
        page->blockScriptsBox()->setChecked(false);
        page->apply();
        // The same core is still running, so this request also shows that applied settings take
        // effect without a restart.
        QCOMPARE(
            orq::test::runCommand(
                {"curl", "-s", "--max-time", "20", "-x",
                 "http://127.0.0.1:" + std::to_string(data.port), "-H", "User-Agent: curl-itself",
                 "http://127.0.0.1:" + std::to_string(origin.port()) + "/page.html"},
                body),
            0);
        QVERIFY(origin.lastRequest().find("User-Agent: curl-itself\r\n") != std::string::npos);
        QVERIFY(body.find("alert(1)") != std::string::npos);
        core.shutdown();
    }
};

// Builds the application object and runs the private slots in the order they are declared. The moc
// include below is needed because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(BrowserSettingsPageTest)
#include "BrowserSettingsPageTest.moc"
