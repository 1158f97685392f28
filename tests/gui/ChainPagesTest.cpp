// The proxy chain page, the chain editor and the add-from-list dialog over a real agent core:
// chains made from proxies of the list (fixed and random links), every composition message,
// START / STOP with curl through the chain's port against microsocks and danted, CHECK,
// ABORT, and chains deleted or edited while a check runs.

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "GuiTestSupport.h"
#include "agent/AgentCore.h"
#include "checking/CheckPeers.h"
#include "core/ChainEditSession.h"
#include "core/UiNotifier.h"
#include "gui/chains/AddFromListDialog.h"
#include "gui/chains/ChainEditorDialog.h"
#include "gui/chains/ChainListPage.h"
#include "gui/proxylist/ProxyFilterDialog.h"
#include "gui/shell/GuiServices.h"
#include "gui/shell/GuiUiNotifier.h"
#include "gui/shell/ListControl.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/MessageBox.h"
#include "gui/shell/NumberEdit.h"
#include "support/MessageSinks.h"

using namespace orq;
using namespace orq::gui;
using namespace orq::test;

namespace {

// topLevelItem() returns null for a row that does not exist. The empty text then fails the
// comparison in the test instead of crashing it.
QString cell(ListControl* list, int row, int column) {
    QTreeWidgetItem* item = list->topLevelItem(row);
    return item ? item->text(column) : QString();
}

// Keeps the messages and drops the titles. It covers everything since the last
// MessageBoxHook::clear(), so a test clears the hook before a step whose boxes it wants to see
// alone.
QStringList shownMessages() {
    QStringList out;
    for (const auto& box : MessageBoxHook::shown()) out << box.message;
    return out;
}

// Runs once the next modal dialog of type T is up: acts on it from inside its event loop.
template <typename T>
void whenModal(std::function<void(T*)> act) {
    // Must be called before the click that opens the dialog, because that click returns only when
    // the dialog closes. The timer fires in the dialog's own event loop, where act can press its
    // buttons.
    QTimer::singleShot(0, [act] {
        T* dialog = nullptr;
        // Keeps processing events until a dialog of this type is the active one, for up to 5
        // seconds. When the time runs out the macro returns from the lambda, so act is not called
        // with a null pointer.
        QTRY_VERIFY_WITH_TIMEOUT(
            (dialog = qobject_cast<T*>(QApplication::activeModalWidget())) != nullptr, 5000);
        act(dialog);
    });
}

// True when curl ends with code 0, so a refused port gives false. An HTTP error page would still
// count as success, which is why callers compare the body too. curl gives up after 10 seconds,
// well inside the 20 allowed for the command.
bool curlThrough(uint16_t chainPort, uint16_t originPort, std::string& body) {
    const int code = runCommand(
        {"curl", "-s", "--max-time", "10", "--socks5", "127.0.0.1:" + std::to_string(chainPort),
         "http://127.0.0.1:" + std::to_string(originPort) + "/hello"},
        body, 20s);
    return code == 0;
}

}  // namespace

const QString kStartQuestion =
    "THIS DEFAULT PROXY CHAIN IS STOPPED: UNTIL IT RUNS, ITS REQUESTS DO NOT GO THROUGH IT. DO "
    "YOU WANT TO START IT NOW?";

class ChainPagesTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TempDir> m_dir;
    CollectingSink m_sink;
    QObject m_relay;
    std::unique_ptr<GuiUiNotifier> m_notifier;
    std::unique_ptr<agent::AgentCore> m_core;
    // Owned by the fixture, as the page is created without a parent. It is null before init() has
    // built the page and after cleanup() has deleted it, and the notifier checks for that.
    ChainListPage* m_page = nullptr;

    // These three reach into the core, so they can be used only between its creation in init() and
    // its end in cleanup().
    ProxyStore& proxies() { return m_core->proxies(); }
    ChainStore& chains() { return m_core->chains(); }
    Settings& settings() { return m_core->settings(); }

    // All proxies are on loopback and differ by port. The types are bits that can be combined,
    // such as kTypeSocks4 | kTypeSocks5, and 0 makes a proxy of unknown type. The returned pointer
    // carries the id that chains use as a link.
    ProxyPtr addProxy(uint16_t port, uint16_t types, uint8_t state = kProxyGood,
                      uint32_t responseTime = 100) {
        Proxy p;
        p.host = "127.0.0.1";
        p.port = port;
        p.types = types;
        p.state = state;
        p.responseTime = responseTime;
        return proxies().addNew(p);
    }
    // Puts a chain straight into the store, past the editor and its composition rules, so a test
    // can also have a chain without links. Port 0 means any free port, and the name is made from
    // the port. The refresh gives the chain its row.
    ChainPtr addChain(uint8_t type, std::vector<int32_t> links, uint32_t port = 0) {
        if (port == 0) port = freeLoopbackPort();
        auto c = chains().addNewChain("CHAIN " + std::to_string(port), port, kChainStopped, type, 0,
                                      0, 1, 1, 0, std::move(links));
        m_page->refresh();
        return c;
    }
    // Makes exactly these chains the selection. Rows are looked up through rowOf(), because
    // sorting can move them. A failing QVERIFY leaves only this helper, and the calling test goes
    // on.
    void select(const std::vector<ChainPtr>& chainsToSelect) {
        m_page->list()->clearSelection();
        for (const auto& c : chainsToSelect) {
            const int row = m_page->rowOf(*c);
            QVERIFY(row >= 0);
            m_page->list()->topLevelItem(row)->setSelected(true);
        }
    }
    // Empty when the chain has no row, so waiting for a state also fails cleanly for a chain that
    // is gone.
    QString stateOf(const ChainPtr& c) {
        const int row = m_page->rowOf(*c);
        return row < 0 ? QString() : cell(m_page->list(), row, agent::kChainColState);
    }

private slots:
    void init() {
        m_dir = std::make_unique<TempDir>();
        {
            Settings s;
            s.installDir = m_dir->path();
            s.applyDefaults();
            s.listenPort = freeLoopbackPort();
            s.chainTimeout = 3;
            s.useCheckerScript = 0;
            s.save(m_sink);
        }
        agent::AgentCore::installShippedFiles(m_dir->path(),
                                              agent::AgentCore::shippedCountriesDir());
        m_notifier = std::make_unique<GuiUiNotifier>(&m_relay, [this](const ui::Message& m) {
            if (m_page) m_page->handleMessage(m);
            return true;
        });
        m_core = std::make_unique<agent::AgentCore>(m_dir->path(), m_sink, *m_notifier);
        m_core->startUp();
        GuiServices services;
        services.settings = &settings();
        services.events = &m_core->events();
        services.proxies = &proxies();
        services.chains = &chains();
        services.notifier = m_notifier.get();
        services.core = m_core.get();
        Page* page = createStandardPage(PageId::Chains, services, nullptr);
        m_page = qobject_cast<ChainListPage*>(page);
        QVERIFY(m_page);
        m_page->resize(900, 400);
        m_page->show();
        // A filter dialog that says OK to what it was given.
        m_page->setFilterEditor([](QWidget*, ProxyFilter&, FilterDialogMode) { return true; });
        MessageBoxHook::activate();
        MessageBoxHook::clear();
    }
    void cleanup() {
        MessageBoxHook::deactivate();
        m_page->stopWorkAndWait();
        delete m_page;
        m_page = nullptr;
        m_core->shutdown();
        m_core.reset();
        m_notifier.reset();
        m_dir.reset();
    }

    void columnsCaptionsAndIdleButtons() {
        ListControl* list = m_page->list();
        const QStringList titles = {"U", "N",    "NAME", "LOCATION", "TYPE",   "ANONYMITY",
                                    "D", "PORT", "TIME", "STATE",    "TRAFFIC"};
        const QStringList tips = {"USE THIS PROXY CHAIN",
                                  "PROXY CHAIN NUMBER",
                                  "CHAIN NAME",
                                  "PROXY LOCATION",
                                  "PROXY CHAIN TYPE",
                                  "CHAIN ANONYMITY",
                                  "USE AS DEFAULT PROXY CHAIN",
                                  "CHAIN PORT",
                                  "CHAIN RESPONSE TIME",
                                  "PROXY CHAIN STATE",
                                  "BYTES PER SECOND RECEIVED / SENT NOW"};
        QCOMPARE(list->columnCount(), 11);
        for (int i = 0; i < 11; ++i) {
            QCOMPARE(list->headerItem()->text(i), titles[i]);
            QCOMPARE(list->headerItem()->toolTip(i), tips[i]);
        }
        const QStringList captions = {"ADD", "MODIFY", "DELETE", "RUN", "CHECK", "CLEAR LIST"};
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(m_page->button(i)->text(), captions[i]);
            QCOMPARE(m_page->button(i)->geometry(), QRect(i * 100, 400 - 25, 100, 25));
            QCOMPARE(m_page->button(i)->isEnabled(), i == 0);
        }
        QCOMPARE(list->geometry(), QRect(0, 0, 900, 375));
    }

    // ADD through the editor: fixed links picked in the add-from-list dialog, a random link
    // with its filter; then START and a fetch through the chain's port, then STOP.
    void addChainFromTheListThenStartFetchAndStop() {
        Danted danted;
        Microsocks first;
        Microsocks drawn;
        OriginServer origin;
        origin.setPage("/hello", "HELLO THROUGH THE CHAIN");
        // The order of these four calls gives the rows in the add-from-list dialog: 0 is danted, 1
        // the first microsocks, 2 the one kept for the random link, 3 the untyped proxy.
        const ProxyPtr d = addProxy(danted.port(), kTypeSocks4 | kTypeSocks5);
        const ProxyPtr f = addProxy(first.port(), kTypeSocks5);
        const ProxyPtr r = addProxy(drawn.port(), kTypeSocks5);
        const ProxyPtr untyped = addProxy(9, 0, kProxyUnknown);
        uint32_t chainPort = 0;

        m_page->setEditorRunner([&](ChainEditorDialog& editor) {
            // The check macros leave a function with a plain return, which a lambda returning a
            // result does not allow. They sit in an inner lambda without a result, and the runner
            // returns the editor's result even when a check fails.
            [&] {
                QCOMPARE(editor.windowTitle(), QStringLiteral("ADD NEW PROXY CHAIN"));
                QCOMPARE(editor.idEdit()->text(), QStringLiteral("NEW"));
                QVERIFY(editor.nameEdit()->text().startsWith("CHAIN "));
                QVERIFY(editor.typeButton(0)->isChecked());  // a new chain has no type yet
                // Replaces the port the editor proposed and is remembered outside the lambda, for
                // the comparison with the stored chain and for curl.
                chainPort = freeLoopbackPort();
                editor.portEdit()->setNumber(chainPort);
                // Index 4 is SOCKS5, as the stored type shows further down.
                editor.typeButton(4)->setChecked(true);
                // Danted, the first microsocks and the untyped proxy, picked in the dialog.
                whenModal<AddFromListDialog>([&](AddFromListDialog* pick) {
                    QCOMPARE(pick->windowTitle(), QStringLiteral("ADD PROXIES FROM PROXY LIST"));
                    QCOMPARE(pick->list()->topLevelItemCount(), 4);
                    QVERIFY(!pick->addButton()->isEnabled());
                    // Row 2 is left out on purpose. Its proxy has to stay outside the chain, so
                    // that the random link can draw it.
                    for (int row : {0, 1, 3}) pick->list()->topLevelItem(row)->setSelected(true);
                    QVERIFY(pick->addButton()->isEnabled());
                    pick->addButton()->click();
                });
                // Returns after the dialog has closed. Of the three proxies picked, the untyped
                // one is refused with a message and the other two are added, which makes 2 rows.
                editor.addProxyButton()->click();
                QCOMPARE(shownMessages(), QStringList{"YOU CANNOT ADD PROXY WITH UNKNOWN TYPE."});
                QCOMPARE(editor.list()->topLevelItemCount(), 2);
                // The random link's filter, set in the proxy filter dialog.
                editor.setFilterEditor(proxyFilterEditor(&m_core->countries(), settings()));
                // The click on the random button opens this dialog in the same way, so its handler
                // is queued first. Ticking item 4 of the type list is what later reads ",SOCKS5,"
                // in the stored filter.
                whenModal<ProxyFilterDialog>([](ProxyFilterDialog* filter) {
                    QCOMPARE(filter->windowTitle(),
                             QStringLiteral("SET FILTER SETTINGS FOR RANDOM PROXY"));
                    QCOMPARE(filter->okButton()->text(), QStringLiteral("ADD RANDOM PROXY"));
                    filter->typeList()->topLevelItem(4)->setCheckState(0, Qt::Checked);
                    filter->okButton()->click();
                });
                editor.addRandomButton()->click();
                QCOMPARE(editor.list()->topLevelItemCount(), 3);
                QCOMPARE(cell(editor.list(), 2, 1), QStringLiteral("RANDOM"));
                editor.okButton()->click();
            }();
            return editor.result();
        });
        // Runs the editor runner above inside the click, so the new chain is in the store when the
        // call returns.
        m_page->addButton()->click();
        QCOMPARE(chains().count(), 1u);
        const ChainPtr chain = chains().at(0);
        QCOMPARE(chain->type, uint8_t(kTypeSocks5));
        QCOMPARE(chain->port.load(), chainPort);
        QCOMPARE(chain->linkIds.size(), size_t(3));
        QCOMPARE(chain->linkIds[0], d->id);
        QCOMPARE(chain->linkIds[1], f->id);
        // A random link is stored as the id of a placeholder entry in the proxy store, and that
        // entry carries the filter. Its speed limit was left alone in the dialog, so it equals the
        // default from the settings.
        const ProxyPtr placeholder = proxies().findById(chain->linkIds[2]);
        QVERIFY(placeholder && placeholder->randomLinkMarker == kMarkerPlaceholder);
        QCOMPARE(placeholder->filter.types, std::string(",SOCKS5,"));
        QCOMPARE(placeholder->filter.fasterThan, settings().fasterThanDefault.load());
        (void)untyped;
        // The new chain's row is selected; RUN reads START.
        QCOMPARE(m_page->rowOf(*chain), 0);
        QVERIFY(m_page->list()->topLevelItem(0)->isSelected());
        QCOMPARE(m_page->runButton()->text(), QStringLiteral("START"));

        // "Check chains automatically" is on by default: the new chain is checked at once.
        QVERIFY(settings().checkChainsAutomatically.load() != 0);
        // The button reads CHECK again when the check is over. It would read so too if no check
        // had started, and then the anonymity compared next would not be there.
        QTRY_COMPARE_WITH_TIMEOUT(m_page->checkButton()->text(), QStringLiteral("CHECK"), 20000);
        QCOMPARE(cell(m_page->list(), 0, agent::kChainColAnonymity),
                 QStringLiteral("HIGH ANONYMOUS"));

        m_page->runButton()->click();
        // START only asks for the start. The state arrives later as a message from the core, so
        // the test waits for it before using the port.
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(chain), QStringLiteral("RUNNING"), 10000);
        QCOMPARE(m_page->runButton()->text(), QStringLiteral("STOP"));
        std::string body;
        QVERIFY(curlThrough(uint16_t(chainPort), origin.port(), body));
        QCOMPARE(QString::fromStdString(body), QStringLiteral("HELLO THROUGH THE CHAIN"));
        // The random link drew the one proxy its filter and the chain left for it.
        {
            // The engine fills resolvedLinks when the chain starts, and the chain's mutex guards
            // it. Danted and the first microsocks are already links and the untyped proxy is no
            // SOCKS5, which leaves the second microsocks.
            std::lock_guard lock(chain->mutex);
            QCOMPARE(chain->resolvedLinks.size(), size_t(3));
            QCOMPARE(chain->resolvedLinks[2], r);
        }

        m_page->runButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(chain), QStringLiteral("STOPPED"), 10000);
        // The state text alone would not prove the stop. The port must refuse connections too, and
        // a fetch through it must fail.
        QVERIFY(!portAccepts(uint16_t(chainPort)));
        QVERIFY(!curlThrough(uint16_t(chainPort), origin.port(), body));
    }

    // Chains started and stopped by the engine show their new state too.
    void engineStartsAndStopsShowLive() {
        Microsocks socks;
        const ChainPtr chain = addChain(kTypeSocks5, {addProxy(socks.port(), kTypeSocks5)->id});
        select({chain});
        // Double click on "D": default and in use; the agent is ON, so the stopped chain asks
        // to be started (answered NO: TURN ON starts it below).
        m_page->toggleDefault(0, agent::kChainColDefault);
        QCOMPARE(chain->defaultFlag.load(), 1u);
        QCOMPARE(cell(m_page->list(), 0, agent::kChainColDefault), QStringLiteral("D"));
        QCOMPARE(shownMessages(), QStringList{kStartQuestion});
        m_core->turnOn();
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(chain), QStringLiteral("RUNNING"), 10000);
        m_core->blockAllRequests();
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(chain), QStringLiteral("STOPPED"), 10000);
    }

    void cancelAfterAddLeavesNoChainNorPlaceholder() {
        m_page->setEditorRunner([](ChainEditorDialog& editor) {
            // A random link needs a placeholder in the proxy store. The test adds no proxy itself,
            // so a proxy count of 0 after CANCEL means that no placeholder stayed behind.
            editor.addRandomButton()->click();
            editor.cancelButton()->click();
            return editor.result();
        });
        m_page->addButton()->click();
        QCOMPARE(chains().count(), 0u);
        QCOMPARE(proxies().count(), 0u);
        QCOMPARE(m_page->list()->topLevelItemCount(), 0);
    }

    // Every composition rule's message when OK is pressed; the chain is written only when
    // they pass.
    void compositionMessagesOnOk() {
        // Nothing connects to ports 1, 2 and 3. The rules look only at types, order and port
        // numbers, so no server is needed.
        const ProxyPtr http = addProxy(1, kTypeHttp);
        const ProxyPtr socks = addProxy(2, kTypeSocks5);
        const ProxyPtr web = addProxy(3, kTypeCgi);
        const ChainPtr other = addChain(kTypeHttp, {http->id}, 40001);
        struct Case {
            const char* name;
            uint32_t port;
            int typeIndex;
            std::vector<ProxyPtr> links;
            QString message;  // empty: OK closes the editor
        };
        const uint32_t mainPort = settings().listenPort.load();
        // Each refused case breaks one rule and keeps the others, because exactly one message is
        // expected. The first has a valid single HTTP link and fails on its port alone. In the
        // last case SOCKS leads to HTTP and HTTP to the web proxy, the order the rules ask for.
        const Case cases[] = {
            {"main port",
             mainPort,
             0,
             {http},
             QStringLiteral("PORT %1 IS ALREADY USED BY ORVANDELQUISTRAM").arg(mainPort)},
            {"other chain's port",
             40001,
             0,
             {http},
             "THIS PORT IS ALREADY USED BY ANOTHER PROXY CHAIN."},
            {"no links", 40002, 0, {}, "ADD PROXY TO PROXY CHAIN"},
            {"two web proxies",
             40002,
             0,
             {web, web, http},
             "YOU CAN USE ONLY ONE WEB PROXY IN PROXY CHAIN."},
            {"http before socks",
             40002,
             4,
             {http, socks},
             "HTTP PROXY SHOULD BE THE LAST PROXY IN THE CHAIN."},
            {"socks before web",
             40002,
             0,
             {socks, web},
             "YOU HAVE TO USE HTTP PROXY BEFORE WEB PROXY IN PROXY CHAIN."},
            {"http exit of an HTTPS chain",
             40002,
             1,
             {http},
             "LAST PROXY TYPE DOESN'T MATCH THE SERVICE TYPE."},
            {"passes", 40002, 0, {socks, http, web}, QString()},
        };
        for (const Case& c : cases) {
            // Every round starts from a new chain without links on port 40003. The port of the
            // case is typed into the editor, so a chain still at 40003 shows that nothing was
            // written.
            const ChainPtr chain = addChain(kTypeHttp, {}, 40003);
            ChainEditorDialog editor(chains(), proxies(), settings(), chain,
                                     QString::number(chain->id));
            QCOMPARE(editor.windowTitle(), QStringLiteral("MODIFY PROXY CHAIN"));
            // Stands in for the add-from-list dialog and hands over the links of the case. For "no
            // links" it says OK with an empty selection.
            editor.setProxyPicker([&](QWidget*, std::vector<ProxyPtr>& picked) {
                picked = c.links;
                return true;
            });
            editor.addProxyButton()->click();
            editor.portEdit()->setNumber(c.port);
            editor.typeButton(c.typeIndex)->setChecked(true);
            // Clears what adding the links may have recorded, so the list below holds the messages
            // of OK alone.
            MessageBoxHook::clear();
            editor.okButton()->click();
            if (c.message.isEmpty()) {
                QVERIFY2(shownMessages().isEmpty(), c.name);
                QCOMPARE(editor.result(), int(QDialog::Accepted));
                QCOMPARE(chain->linkIds.size(), c.links.size());
            } else {
                QCOMPARE(shownMessages(), QStringList{c.message});
                // A refused OK leaves the editor open and the chain as it was, with no links and
                // its old port.
                QVERIFY2(editor.result() != QDialog::Accepted, c.name);
                QVERIFY2(chain->linkIds.empty(), c.name);
                QCOMPARE(chain->port.load(), 40003u);
                editor.cancelButton()->click();
            }
            // Leaves the other chain alone in the store, so a port from this round cannot clash
            // with the next.
            chains().deleteChain(chain);
        }
        // The default question: NO keeps the editor open, YES moves the default.
        other->defaultFlag = 1;
        const ChainPtr chain = addChain(kTypeHttp, {http->id}, 40004);
        ChainEditorDialog editor(chains(), proxies(), settings(), chain, "2");
        editor.defaultBox()->setChecked(true);
        // With NO the first OK writes nothing and the old default stays. The second OK in the same
        // editor asks again, and YES clears the flag of the old chain as it sets that of the new
        // one, so HTTP keeps a single default.
        MessageBoxHook::queueAnswer(false);
        editor.okButton()->click();
        QCOMPARE(shownMessages(),
                 QStringList{"ARE YOU SURE YOU WANT TO CHANGE DEFAULT HTTP PROXY CHAIN?"});
        QVERIFY(editor.result() != QDialog::Accepted);
        QCOMPARE(other->defaultFlag.load(), 1u);
        MessageBoxHook::queueAnswer(true);
        editor.okButton()->click();
        QCOMPARE(editor.result(), int(QDialog::Accepted));
        QCOMPARE(other->defaultFlag.load(), 0u);
        QCOMPARE(chain->defaultFlag.load(), 1u);
    }

    void editorPortFieldAndLinkButtons() {
        const ProxyPtr a = addProxy(11, kTypeSocks5);
        const ProxyPtr b = addProxy(12, kTypeSocks5);
        const ChainPtr chain = addChain(kTypeSocks5, {a->id, b->id});
        ChainEditorDialog editor(chains(), proxies(), settings(), chain, "1");
        editor.show();
        // After correct() the field lies within 1 to 65535: 0 becomes 1 and 70000 becomes 65535.
        // An empty text converts to 0, so the field is also cleared to test a truly empty one, and
        // that becomes 1.
        for (auto [typed, shown] : {std::pair{"0", "1"}, {"70000", "65535"}, {"", "1"}}) {
            editor.portEdit()->setNumber(QString(typed).toLongLong());
            if (QString(typed).isEmpty()) editor.portEdit()->clear();
            editor.portEdit()->correct();
            QCOMPARE(editor.portEdit()->text(), QString(shown));
        }
        for (QPushButton* button : {editor.deleteButton(), editor.modifyRandomButton(),
                                    editor.moveUpButton(), editor.moveDownButton()})
            QVERIFY(!button->isEnabled());
        editor.list()->topLevelItem(1)->setSelected(true);
        QVERIFY(editor.moveUpButton()->isEnabled());
        // The button is enabled for a fixed link as well, and the click is answered with a
        // message.
        editor.modifyRandomButton()->click();
        QCOMPARE(shownMessages(), QStringList{"YOU CAN MODIFY RANDOM PROXY ONLY."});
        // Proxy 12 moves to the top and takes number 1, since the numbers follow the position. The
        // move drops the selection, so the row is selected again before DELETE.
        editor.moveUpButton()->click();
        QCOMPARE(cell(editor.list(), 0, 2), QStringLiteral("12"));
        QCOMPARE(cell(editor.list(), 0, 0), QStringLiteral("1"));
        QVERIFY(editor.list()->selectedItems().isEmpty());
        editor.list()->topLevelItem(0)->setSelected(true);
        editor.deleteButton()->click();
        QCOMPARE(editor.list()->topLevelItemCount(), 1);
        editor.cancelButton()->click();
        // The moves and the deletion were made on the editor's own list. CANCEL discards them, and
        // the chain keeps both links in their old order.
        QCOMPARE(chain->linkIds, (std::vector<int32_t>{a->id, b->id}));
    }

    void addFromListFiltersAndSorts() {
        {
            AddFromListDialog empty(proxies(), settings(), nullptr);
            QVERIFY(!empty.setFilterButton()->isEnabled());
            QVERIFY(!empty.addButton()->isEnabled());
        }
        // The response times are chosen around the default limit: 100 and 500 pass it and 20000
        // does not, so the filter takes the list from 3 rows to 2.
        const ProxyPtr fast = addProxy(21, kTypeSocks5, kProxyGood, 100);
        const ProxyPtr slow = addProxy(22, kTypeHttp, kProxyBad, 20000);
        const ProxyPtr third = addProxy(23, kTypeSocks4, kProxyUnknown, 500);
        // This entry is the fourth in the store, yet the list below has 3 rows.
        Proxy placeholder;
        placeholder.randomLinkMarker = kMarkerPlaceholder;
        proxies().addNew(placeholder);
        int asked = 0;
        AddFromListDialog dialog(proxies(), settings(), [&](QWidget*, ProxyFilter&, auto mode) {
            ++asked;
            // Answers OK only when asked in the proxy list mode. In any other mode it would act as
            // a cancel, no filter would apply and the row count below would stay at 3.
            return mode == FilterDialogMode::ProxyList;  // OK, nothing changed
        });
        const QStringList tips = {"PROXY NUMBER",    "PROXY IP",      "PROXY PORT",
                                  "PROXY SPEED",     "PROXY STATE",   "PROXY TYPE",
                                  "PROXY ANONYMITY", "PROXY LOCATION"};
        for (int i = 0; i < 8; ++i) QCOMPARE(dialog.list()->headerItem()->toolTip(i), tips[i]);
        QCOMPARE(dialog.list()->topLevelItemCount(), 3);  // no placeholder is listed
        QVERIFY(dialog.setFilterButton()->isEnabled());
        QVERIFY(dialog.removeFilterButton()->isEnabled());  // the faster-than default counts
        dialog.setFilterButton()->click();
        QCOMPARE(asked, 1);
        QCOMPARE(dialog.list()->topLevelItemCount(), 2);  // slower than the default: hidden
        dialog.removeFilterButton()->click();
        QCOMPARE(dialog.list()->topLevelItemCount(), 3);
        QVERIFY(!dialog.removeFilterButton()->isEnabled());
        // Sorting by port twice reverses; the row numbers stay with their proxies.
        dialog.sortBy(agent::kPickColPort);
        // The first sort puts port 23 on top, still with number 3, which it got as the third proxy
        // added. The second sort turns the order round.
        QCOMPARE(cell(dialog.list(), 0, 2), QStringLiteral("23"));
        QCOMPARE(cell(dialog.list(), 0, 0), QStringLiteral("3"));
        dialog.sortBy(agent::kPickColPort);
        QCOMPARE(cell(dialog.list(), 0, 2), QStringLiteral("21"));
        for (int row : {0, 1, 2}) dialog.list()->topLevelItem(row)->setSelected(true);
        // The selection is returned in row order. After the second sort that is 21, 22, 23, the
        // order in which the three were added.
        QCOMPARE(dialog.selectedProxies(), (std::vector<ProxyPtr>{fast, slow, third}));
    }

    void inUseDefaultDeleteClearAndSort() {
        const ChainPtr a = addChain(kTypeHttp, {}, 41001);
        const ChainPtr b = addChain(kTypeHttp, {}, 41002);
        const ChainPtr running = addChain(kTypeSocks5, {}, 41003);
        running->state = kChainRunning;
        m_page->refresh();
        ListControl* list = m_page->list();
        // Default by double click; the second of the type asks.
        select({a});
        m_page->toggleDefault(m_page->rowOf(*a), agent::kChainColDefault);
        select({b});
        MessageBoxHook::queueAnswer(false);
        m_page->toggleDefault(m_page->rowOf(*b), agent::kChainColDefault);
        // a stopped default asks to be started (NO, as no answer is queued)
        QCOMPARE(shownMessages(),
                 (QStringList{kStartQuestion,
                              "ARE YOU SURE YOU WANT TO CHANGE DEFAULT PROXY CHAIN FOR HTTP?"}));
        QCOMPARE(a->defaultFlag.load(), 1u);
        // The "U" box of a default chain cannot be unticked; that of another chain can.
        QTreeWidgetItem* rowA = list->topLevelItem(m_page->rowOf(*a));
        rowA->setCheckState(agent::kChainColUse, Qt::Unchecked);
        QCOMPARE(rowA->checkState(agent::kChainColUse), Qt::Checked);
        QCOMPARE(a->inUseFlag.load(), 1u);
        QTreeWidgetItem* rowB = list->topLevelItem(m_page->rowOf(*b));
        rowB->setCheckState(agent::kChainColUse, Qt::Unchecked);
        QCOMPARE(b->inUseFlag.load(), 0u);

        // Sorting by port twice reverses the order; "U" leaves it.
        list->header()->sectionClicked(agent::kChainColPort);
        QCOMPARE(cell(list, 0, agent::kChainColPort), QStringLiteral("41003"));
        list->header()->sectionClicked(agent::kChainColPort);
        QCOMPARE(cell(list, 0, agent::kChainColPort), QStringLiteral("41001"));
        list->header()->sectionClicked(agent::kChainColUse);
        QCOMPARE(cell(list, 0, agent::kChainColPort), QStringLiteral("41001"));

        // DELETE over a running and a stopped chain: one warning, the running one stays.
        MessageBoxHook::clear();
        select({running, b});
        QCOMPARE(m_page->runButton()->text(), QStringLiteral("START/STOP"));
        QVERIFY(!m_page->modifyButton()->isEnabled());
        MessageBoxHook::queueAnswer(true);
        m_page->deleteButton()->click();
        QCOMPARE(shownMessages(), (QStringList{"ARE YOU SURE YOU WANT TO DELETE 2 PROXY CHAIN(S)?",
                                               "PLEASE STOP THE PROXY CHAIN AND TRY AGAIN."}));
        QCOMPARE(chains().count(), 2u);
        QVERIFY(m_page->rowOf(*b) < 0);
        // MODIFY of a running chain is refused.
        MessageBoxHook::clear();
        select({running});
        m_page->modifyButton()->click();
        QCOMPARE(shownMessages(), QStringList{"PLEASE STOP THE PROXY CHAIN AND TRY AGAIN."});
        // CLEAR LIST keeps the running chain.
        MessageBoxHook::clear();
        MessageBoxHook::queueAnswer(true);
        m_page->clearButton()->click();
        QCOMPARE(chains().count(), 1u);
        QCOMPARE(chains().at(0), running);
        QCOMPARE(list->topLevelItemCount(), 1);
        running->state = kChainStopped;
    }

    // Return or Space on a row does what a double click on its "D" cell does; YES to the start
    // question starts the chain; removing the default asks nothing more.
    void defaultByKeysAndStartingAStoppedDefault_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }
    void defaultByKeysAndStartingAStoppedDefault() {
        QFETCH(int, key);
        QCOMPARE(settings().agentOn.load(), uint8_t(1));
        const int32_t link = addProxy(3128, kTypeHttp)->id;
        const ChainPtr a = addChain(kTypeHttp, {link});
        const ChainPtr b = addChain(kTypeHttp, {link});
        // Answered NO, the chain stays default and stopped.
        select({b});
        m_page->toggleDefault(m_page->rowOf(*b), agent::kChainColDefault);
        QCOMPARE(shownMessages(), QStringList{kStartQuestion});
        QCOMPARE(b->defaultFlag.load(), 1u);
        QCOMPARE(b->state.load(), uint8_t(kChainStopped));
        MessageBoxHook::clear();
        MessageBoxHook::queueAnswer(true);  // change the default from b to a
        select({a});
        m_page->list()->setCurrentItem(m_page->list()->topLevelItem(m_page->rowOf(*a)), 1,
                                       QItemSelectionModel::NoUpdate);
        MessageBoxHook::queueAnswer(true);
        QTest::keyClick(m_page->list(), Qt::Key(key));
        QCOMPARE(a->defaultFlag.load(), 1u);
        QCOMPARE(b->defaultFlag.load(), 0u);
        QCOMPARE(shownMessages(),
                 (QStringList{"ARE YOU SURE YOU WANT TO CHANGE DEFAULT PROXY CHAIN FOR HTTP?",
                              kStartQuestion}));
        QTRY_COMPARE(a->state.load(), uint8_t(kChainRunning));
        MessageBoxHook::clear();
        MessageBoxHook::queueAnswer(true);
        QTest::keyClick(m_page->list(), Qt::Key(key));
        QCOMPARE(a->defaultFlag.load(), 0u);
        QCOMPARE(shownMessages(),
                 QStringList{"ARE YOU SURE YOU WANT TO REMOVE DEFAULT HTTP PROXY CHAIN?"});
        select({a});
        m_page->runChains();
        QTRY_COMPARE(a->state.load(), uint8_t(kChainStopped));
    }

    void checkShowsResultsAndHopTimes() {
        Danted danted;
        Microsocks socks;
        const ChainPtr chain = addChain(kTypeSocks5, {addProxy(danted.port(), kTypeSocks5)->id,
                                                      addProxy(socks.port(), kTypeSocks5)->id});
        select({chain});
        QVERIFY(m_page->checkButton()->isEnabled());
        m_page->checkButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_page->checkButton()->text(), QStringLiteral("CHECK"), 20000);
        QVERIFY(m_page->mayLeave());
        const int row = m_page->rowOf(*chain);
        QCOMPARE(cell(m_page->list(), row, agent::kChainColAnonymity),
                 QStringLiteral("HIGH ANONYMOUS"));
        QCOMPARE(cell(m_page->list(), row, agent::kChainColState), QStringLiteral("STOPPED"));
        // The hop times, then the figures of the check.
        const QString hops = m_page->list()->topLevelItem(row)->toolTip(agent::kChainColName);
        const QStringList lines = hops.split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].contains(QStringLiteral("127.0.0.1:%1 ").arg(danted.port())) &&
                     lines[0].contains(QStringLiteral(" > 127.0.0.1:%1 ").arg(socks.port())) &&
                     lines[0].endsWith(" ms"),
                 qPrintable(hops));
        QVERIFY2(lines[1].startsWith("LAST CHECK ") && lines[1].endsWith(" MS"), qPrintable(hops));
        // Assistive tools read the hop times with the row's cells, and the "U" cell by name.
        QTreeWidgetItem* item = m_page->list()->topLevelItem(row);
        QCOMPARE(item->data(agent::kChainColName, Qt::AccessibleDescriptionRole).toString(), hops);
        QCOMPARE(item->data(agent::kChainColUse, Qt::AccessibleTextRole).toString(),
                 QStringLiteral("USE THIS PROXY CHAIN"));
        // Ctrl+I on the row says them in a message, for the keyboard.
        MessageBoxHook::clear();
        m_page->list()->setCurrentItem(item, agent::kChainColName, QItemSelectionModel::NoUpdate);
        QTest::keyClick(m_page->list(), Qt::Key_I, Qt::ControlModifier);
        QCOMPARE(shownMessages(), QStringList{hops});
        QVERIFY(m_page->addButton()->isEnabled());
        QVERIFY(m_page->clearButton()->isEnabled());
    }

    // ABORT ends a check that waits on a silent proxy at once; while the check runs only
    // ABORT is offered, and chains deleted or edited meanwhile are neither lost nor shown.
    void abortAndDeleteOrEditDuringACheck() {
        settings().chainTimeout = 60;
        SilentPeer silent;
        Microsocks socks;
        const int32_t good = addProxy(socks.port(), kTypeSocks5)->id;
        const ChainPtr waiting =
            addChain(kTypeSocks5, {addProxy(silent.port(), kTypeSocks5)->id, good});
        ChainPtr doomed = addChain(kTypeSocks5, {good});
        const ChainPtr edited = addChain(kTypeSocks5, {good});
        select({waiting, doomed, edited});
        m_page->checkButton()->click();
        QCOMPARE(m_page->checkButton()->text(), QStringLiteral("ABORT"));
        for (QPushButton* b : {m_page->addButton(), m_page->modifyButton(), m_page->deleteButton(),
                               m_page->clearButton()})
            QVERIFY(!b->isEnabled());
        QVERIFY(!m_page->mayLeave());
        QVERIFY(pollUntil([&] { return silent.connections() > 0; }));
        QTRY_COMPARE(stateOf(waiting), QStringLiteral("CHECKING..."));
        {
            const QPoint onRow =
                m_page->list()->visualItemRect(m_page->list()->topLevelItem(0)).center();
            auto menu = m_page->contextMenu(onRow);
            const QList<QAction*> actions = menu->actions();
            QCOMPARE(actions.size(), 6);
            for (int i = 0; i < 6; ++i) QCOMPARE(actions[i]->isEnabled(), i == 4);
            QCOMPARE(actions[4]->text(), QStringLiteral("ABORT"));
        }
        // Deleted and edited behind the page's back while the first chain is under test.
        const int32_t doomedId = doomed->id;
        chains().deleteChain(doomed);
        doomed.reset();
        {
            ChainEditSession edit(chains(), proxies(), edited);
            edit.addProxies({proxies().findById(good)});
            edit.commit(edit.openedFields());
        }
        m_page->refresh();
        m_page->checkButton()->click();
        QCOMPARE(m_page->checkButton()->text(), QStringLiteral("ABORTING..."));
        QVERIFY(!m_page->checkButton()->isEnabled());
        {
            auto menu = m_page->contextMenu(QPoint(1, 1000));
            QCOMPARE(menu->actions()[4]->text(), QStringLiteral("ABORTING..."));
            QVERIFY(!menu->actions()[4]->isEnabled());
        }
        // Far within the 60-second time-out the silent proxy would have cost.
        QTRY_COMPARE_WITH_TIMEOUT(m_page->checkButton()->text(), QStringLiteral("CHECK"), 20000);
        QCOMPARE(chains().count(), 2u);
        QVERIFY(chains().findById(doomedId) == nullptr);
        QCOMPARE(m_page->list()->topLevelItemCount(), 2);
        QCOMPARE(stateOf(waiting), QStringLiteral("STOPPED"));
        QCOMPARE(edited->linkIds, (std::vector<int32_t>{good, good}));
        QCOMPARE(edited->state.load(), uint8_t(kChainStopped));
        QVERIFY(m_page->deleteButton()->isEnabled());
        // The check can run again, now over the edited chain, to its end.
        settings().chainTimeout = 3;
        select({edited});
        m_page->checkButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_page->checkButton()->text(), QStringLiteral("CHECK"), 20000);
        QCOMPARE(edited->anonymity.load(), uint8_t(kAnonHigh));
    }

    // A chain deleted while it is under test: its reports touch nothing freed and its row does
    // not come back; the check goes on with the next chain.
    void chainDeletedUnderItsCheckIsNotShown() {
        settings().chainTimeout = 60;
        auto silent = std::make_unique<SilentPeer>();
        Microsocks socks;
        const int32_t good = addProxy(socks.port(), kTypeSocks5)->id;
        ChainPtr doomed = addChain(kTypeSocks5, {addProxy(silent->port(), kTypeSocks5)->id, good});
        const ChainPtr kept = addChain(kTypeSocks5, {good});
        select({doomed, kept});
        m_page->checkButton()->click();
        QVERIFY(pollUntil([&] { return silent->connections() > 0; }));
        QTRY_COMPARE(stateOf(doomed), QStringLiteral("CHECKING..."));
        chains().deleteChain(doomed);
        doomed.reset();
        m_page->refresh();
        QCOMPARE(m_page->list()->topLevelItemCount(), 1);
        silent.reset();  // the hop's wait ends at once
        QTRY_COMPARE_WITH_TIMEOUT(m_page->checkButton()->text(), QStringLiteral("CHECK"), 20000);
        QCOMPARE(m_page->list()->topLevelItemCount(), 1);
        QCOMPARE(m_page->rowOf(*kept), 0);
        QCOMPARE(stateOf(kept), QStringLiteral("STOPPED"));
        QCOMPARE(kept->anonymity.load(), uint8_t(kAnonHigh));
        QCOMPARE(chains().count(), 1u);
    }

    // Pictures of the page and its dialogs for review (ORQ_PNG_DIR names the folder).
    void pictures() {
        const QString dir = qEnvironmentVariable("ORQ_PNG_DIR");
        if (dir.isEmpty()) QSKIP("ORQ_PNG_DIR is not set");
        Danted danted;
        Microsocks socks;
        const ProxyPtr d = addProxy(danted.port(), kTypeSocks4 | kTypeSocks5);
        const ProxyPtr s = addProxy(socks.port(), kTypeSocks5, kProxyGood, 2300);
        addProxy(3128, kTypeHttp | kTypeHttps, kProxyBad, 9100);
        addProxy(8118, 0, kProxyUnknown, 0);
        Proxy placeholder;
        placeholder.randomLinkMarker = kMarkerPlaceholder;
        placeholder.filter.types = ",SOCKS5,";
        const int32_t random = proxies().addNew(placeholder)->id;
        const ChainPtr checked = addChain(kTypeSocks5, {d->id, s->id}, 31001);
        checked->name = "TWO HOPS";
        const ChainPtr withRandom = addChain(kTypeSocks5, {d->id, random}, 31002);
        withRandom->defaultFlag = 1;
        addChain(kTypeHttp, {}, 31003)->name = "EMPTY";
        select({checked});
        m_page->checkButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_page->checkButton()->text(), QStringLiteral("CHECK"), 20000);
        m_page->runChains();
        select({withRandom});
        m_page->runChains();
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(withRandom), QStringLiteral("RUNNING"), 10000);
        select({checked});
        m_page->resize(820, 360);
        QTest::qWait(200);
        m_page->grab().save(dir + "/chain-page.png");
        QCOMPARE(m_page->list()->topLevelItem(m_page->rowOf(*checked))->toolTip(1),
                 m_page->checkText(*checked));
        qInfo("hop tooltip: %s", qPrintable(m_page->checkText(*checked)));
        ChainEditorDialog editor(chains(), proxies(), settings(), withRandom,
                                 QString::number(withRandom->id));
        editor.show();
        editor.list()->topLevelItem(1)->setSelected(true);
        QTest::qWait(200);
        editor.grab().save(dir + "/chain-editor.png");
        AddFromListDialog pick(proxies(), settings(), nullptr);
        pick.show();
        pick.list()->topLevelItem(1)->setSelected(true);
        QTest::qWait(200);
        pick.grab().save(dir + "/add-from-list.png");
        editor.cancelButton()->click();
        m_core->engine().stopChain(*withRandom);
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(withRandom), QStringLiteral("STOPPED"), 10000);
    }

    // The main window's page factory puts this page in place of the placeholder.
    void pageFactoryBuildsThePage() {
        GuiServices services;
        services.settings = &settings();
        QScopedPointer<Page> placeholder(createStandardPage(PageId::Chains, services, nullptr));
        QVERIFY(!qobject_cast<ChainListPage*>(placeholder.data()));
        services.proxies = &proxies();
        services.chains = &chains();
        services.notifier = m_notifier.get();
        QScopedPointer<Page> page(createStandardPage(PageId::Chains, services, nullptr));
        auto* chainsPage = qobject_cast<ChainListPage*>(page.data());
        QVERIFY(chainsPage);
        QCOMPARE(chainsPage->pageId(), PageId::Chains);
    }
};

QTEST_MAIN(ChainPagesTest)
#include "ChainPagesTest.moc"
