// The log page: filters and origin, trimming, CLEAR with its questions, FIND with its passes.
#include <QAbstractItemModel>
#include <QSignalSpy>
#include <QTest>

#include "GuiTestSupport.h"
#include "core/EventLogStore.h"
#include "gui/pages/LogPage.h"
#include "gui/shell/LogList.h"
#include "gui/shell/MessageBox.h"

using namespace orq;
using namespace orq::gui;
using namespace orq::gui::test;

namespace {
// All events carry the same time, so the tests can tell their order only from the order of append.
// `local` defaults to 1, which makes errors, updates and checks count as local in the origin
// filter; pass 0 for an external event.
LogEvent makeEvent(uint8_t type, const std::string& text, int local = 1) {
    LogEvent e(type, 1700000000, text);
    e.local = local;
    return e;
}
// Descriptions of the listed rows, top (newest) first.
QStringList rows(const LogPage& page) {
    // Reads column 3 of the top-level rows, so it sees what the list holds at that moment; it
    // neither fills the page nor waits for a pending refill.
    QStringList out;
    for (int i = 0; i < page.list()->topLevelItemCount(); ++i)
        out << page.list()->topLevelItem(i)->text(3);
    return out;
}
}  // namespace

class LogPageTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<EventLogStore> m_store;

    // Appended oldest first, so an unfiltered list reads in reverse: check, update, error,
    // external request, local request. The store index runs the other way, with "local request" at
    // 0. The expected lists in the data functions depend on this order.
    void addMixedEvents() {
        m_store->append(makeEvent(kEventRequest, "local request", 1));
        m_store->append(makeEvent(kEventRequest, "external request", 0));
        m_store->append(makeEvent(kEventError, "error"));
        m_store->append(makeEvent(kEventUpdate, "update"));
        m_store->append(makeEvent(kEventCheck, "check"));
    }

private slots:
    // Runs before each test function and again for each data row, so settings and events never
    // carry over. The settings must exist before the store, which is built on them. Clearing the
    // hook lets clearAsksByKind() expect exactly one shown message, at index 0.
    void init() {
        m_settings = defaultSettings();
        m_store = std::make_unique<EventLogStore>(*m_settings);
        MessageBoxHook::activate();
        MessageBoxHook::clear();
    }
    void cleanup() { MessageBoxHook::deactivate(); }

    // The origin column is the index of the combo box entry: 0 all, 1 local, 2 external. The
    // external row lists a single event because the error, update and check were made as local.
    void originFilter_data() {
        QTest::addColumn<int>("origin");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("all") << 0
                             << QStringList{"check", "update", "error", "external request",
                                            "local request"};
        QTest::newRow("local") << 1 << QStringList{"check", "update", "error", "local request"};
        QTest::newRow("external") << 2 << QStringList{"external request"};
    }
    void originFilter() {
        QFETCH(int, origin);
        QFETCH(QStringList, listed);
        addMixedEvents();
        LogPage page(*m_settings, *m_store);
        page.originFilter()->setCurrentIndex(origin);
        page.fill();
        QCOMPARE(rows(page), listed);
        // Column 0 numbers the listed rows from the top and not the stored events: with the
        // external filter the only row is store index 1, yet it still reads "1".
        QCOMPARE(page.list()->topLevelItem(0)->text(0), QString("1"));
    }

    void showBoxesFilterAndAreStoredAtOnce_data() {
        QTest::addColumn<int>("box");
        QTest::addColumn<QString>("hidden");
        QTest::newRow("requests") << 0 << "local request";
        QTest::newRow("errors") << 1 << "error";
        QTest::newRow("updates") << 2 << "update";
        QTest::newRow("checks") << 3 << "check";
    }
    void showBoxesFilterAndAreStoredAtOnce() {
        QFETCH(int, box);
        QFETCH(QString, hidden);
        addMixedEvents();
        LogPage page(*m_settings, *m_store);
        page.fill();
        // Checked before the click as well, since otherwise a row that was never listed would pass
        // the check below.
        QVERIFY(rows(page).contains(hidden));
        // No fill() follows: the click itself must both relist the rows and write the setting.
        page.showBox(box)->click();
        QVERIFY(!rows(page).contains(hidden));
        SettingU8* fields[4] = {&m_settings->showRequests, &m_settings->showErrors,
                                &m_settings->showUpdates, &m_settings->showChecks};
        QCOMPARE(int(fields[box]->load()), 0);
        // Box 0 hides the local and the external request, leaving 5 - 2 = 3 rows; each other box
        // hides one event, leaving 4.
        QCOMPARE(int(rows(page).size()), box == 0 ? 3 : 4);
    }

    void newEventsWaitForRefreshWhenNotShown() {
        m_store->append(makeEvent(kEventError, "first"));
        LogPage page(*m_settings, *m_store);
        page.fill();
        // The defaults have the box ticked, so this click turns it off. From here fill() keeps the
        // old rows, and only REFRESH brings in "second", without ticking the box again.
        page.showNewEvents()->click();
        QCOMPARE(int(m_settings->showNewEvents.load()), 0);
        m_store->append(makeEvent(kEventError, "second"));
        page.fill();  // what a new-event notice runs
        QCOMPARE(rows(page), QStringList{"first"});
        page.refreshButton()->click();
        QCOMPARE(rows(page), (QStringList{"second", "first"}));
        QVERIFY(!page.showNewEvents()->isChecked());
        QCOMPARE(int(m_settings->showNewEvents.load()), 0);
        // Ticked again, a new event shows at once.
        page.showNewEvents()->click();
        m_store->append(makeEvent(kEventError, "third"));
        // The notice only schedules a refill, so the check has to wait with QTRY_COMPARE, which
        // runs the event loop.
        page.handleMessage(ui::NewEventShown{});
        QTRY_COMPARE(rows(page).first(), QString("third"));
    }

    void burstOfNoticesUpdatesOnceWithoutARefill() {
        LogPage page(*m_settings, *m_store);
        page.fill();
        QSignalSpy refills(page.list()->model(), &QAbstractItemModel::modelReset);
        QSignalSpy inserts(page.list()->model(), &QAbstractItemModel::rowsInserted);
        for (int i = 0; i < 50; ++i) {
            m_store->append(makeEvent(kEventError, "e" + std::to_string(i)));
            page.handleMessage(ui::NewEventShown{});
        }
        QCOMPARE(inserts.count(), 0);  // none while the burst goes on
        QTRY_COMPARE(page.list()->topLevelItemCount(), 50);
        QCOMPARE(inserts.count(), 1);
        QCOMPARE(rows(page).first(), QString("e49"));
        for (int i = 50; i < 60; ++i) {
            m_store->append(makeEvent(kEventError, "e" + std::to_string(i)));
            page.handleMessage(ui::NewEventShown{});
        }
        QTRY_COMPARE(page.list()->topLevelItemCount(), 60);
        QCOMPARE(inserts.count(), 2);
        QCOMPARE(refills.count(), 0);
        QCOMPARE(page.list()->topLevelItem(0)->text(0), QString("1"));
        QCOMPARE(page.list()->topLevelItem(59)->text(0), QString("60"));
    }

    // A full log with a new event: one row comes, the oldest goes, and what the user looks at
    // (the rows, the selection, the scroll place, the search match) stays.
    void newEventKeepsRowsSelectionScrollAndMatch() {
        m_settings->logLimit = 200;
        for (int i = 0; i < 200; ++i)
            m_store->append(makeEvent(kEventError, "e" + std::to_string(i)));
        LogPage page(*m_settings, *m_store);
        page.resize(700, 600);
        page.show();
        page.fill();
        LogList* list = page.list();
        QTreeWidgetItem* chosen = list->topLevelItem(50);
        list->setCurrentItem(chosen);
        page.searchEdit()->setText("e120");
        page.find();
        const int matched = page.rememberedEvent();
        QCOMPARE(matched, 120);
        list->scrollToItem(list->topLevelItem(100), QAbstractItemView::PositionAtTop);
        QTreeWidgetItem* topShown = list->itemAt(QPoint(5, 5));
        QCOMPARE(topShown, list->topLevelItem(100));
        QSignalSpy refills(list->model(), &QAbstractItemModel::modelReset);

        m_store->append(makeEvent(kEventRequest, "newest"));
        page.addNewEvents();

        QCOMPARE(refills.count(), 0);
        QCOMPARE(list->topLevelItemCount(), 200);
        QCOMPARE(rows(page).first(), QString("newest"));
        QCOMPARE(rows(page).last(), QString("e1"));  // e0 was trimmed
        QCOMPARE(list->topLevelItem(0)->text(0), QString("1"));
        QCOMPARE(list->topLevelItem(0)->data(0, LogList::kEventIndexRole).toInt(), 199);
        QCOMPARE(list->topLevelItem(51), chosen);
        QVERIFY(chosen->isSelected());
        QCOMPARE(list->currentItem(), chosen);
        QCOMPARE(chosen->text(0), QString("52"));
        QCOMPARE(list->itemAt(QPoint(5, 5)), topShown);
        // The match follows its event, now one place nearer the front of the store.
        QCOMPARE(page.rememberedEvent(), matched - 1);
        QCOMPARE(list->matchEvent(), matched - 1);
        QCOMPARE(list->rowOfEvent(list->matchEvent())->text(3), QString("e120"));

        // Scrolled to the top, the view shows the newest rows as they come.
        list->scrollToTop();
        m_store->append(makeEvent(kEventRequest, "newer"));
        page.addNewEvents();
        QCOMPARE(list->itemAt(QPoint(5, 5))->text(3), QString("newer"));
    }

    void eventsClearedFromTheMiddleFillTheListAgain() {
        addMixedEvents();
        LogPage page(*m_settings, *m_store);
        page.fill();
        m_store->removeByType(kEventError);
        m_store->append(makeEvent(kEventCheck, "later"));
        page.addNewEvents();
        QCOMPARE(rows(page),
                 (QStringList{"later", "check", "update", "external request", "local request"}));
        QCOMPARE(page.list()->topLevelItem(4)->data(0, LogList::kEventIndexRole).toInt(), 0);
    }

    void fillTrimsToTheLimit() {
        for (int i = 0; i < 150; ++i)
            m_store->append(makeEvent(kEventError, "e" + std::to_string(i)));
        // Set after the appends, so the store has to be cut down later, by the time fill()
        // returns. Of e0 to e149 the oldest 50 go, which leaves e50 at store index 0 and e149 at
        // index 99, the top row.
        m_settings->logLimit = 100;  // lowered on the log settings page
        LogPage page(*m_settings, *m_store);
        page.fill();
        QCOMPARE(m_store->count(), size_t(100));
        QCOMPARE(page.list()->topLevelItemCount(), 100);
        QCOMPARE(rows(page).first(), QString("e149"));
        QCOMPARE(rows(page).last(), QString("e50"));
        QCOMPARE(page.list()->topLevelItem(99)->text(0), QString("100"));
        // Row data is the event's index in the store.
        QCOMPARE(page.list()->topLevelItem(0)->data(0, LogList::kEventIndexRole).toInt(), 99);
    }

    // The kind column is the index of the clear combo box. Kind 1 removes local and external
    // requests alike, so three events stay; kinds 2 to 4 remove one event each and leave four.
    void clearAsksByKind_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QStringList>("left");
        const QStringList all{"check", "update", "error", "external request", "local request"};
        QTest::newRow("all") << 0 << "ARE YOU SURE YOU WANT TO CLEAR ALL EVENTS?" << QStringList{};
        QTest::newRow("requests") << 1 << "ARE YOU SURE YOU WANT TO CLEAR REQUEST EVENTS?"
                                  << QStringList{"check", "update", "error"};
        QTest::newRow("errors") << 2 << "ARE YOU SURE YOU WANT TO CLEAR ERROR EVENTS?"
                                << QStringList{"check", "update", "external request",
                                               "local request"};
        QTest::newRow("updates") << 3 << "ARE YOU SURE YOU WANT TO CLEAR PROXY LIST UPDATE EVENTS?"
                                 << QStringList{"check", "error", "external request",
                                                "local request"};
        QTest::newRow("checks") << 4 << "ARE YOU SURE YOU WANT TO CLEAR PROXY CHECKING EVENTS?"
                                << QStringList{"update", "error", "external request",
                                               "local request"};
    }
    void clearAsksByKind() {
        QFETCH(int, kind);
        QFETCH(QString, question);
        QFETCH(QStringList, left);
        addMixedEvents();
        LogPage page(*m_settings, *m_store);
        page.clearKind()->setCurrentIndex(kind);
        // The answer must be queued before the click, because the question is asked and answered
        // while click() runs.
        MessageBoxHook::queueAnswer(true);
        page.clearButton()->click();
        QCOMPARE(MessageBoxHook::shown().size(), size_t(1));
        QCOMPARE(MessageBoxHook::shown()[0].message, question);
        QCOMPARE(MessageBoxHook::shown()[0].title, QString("WARNING"));
        QCOMPARE(rows(page), left);
        // With the default filters nothing is hidden, so the store must hold exactly as many
        // events as are listed. This shows they were deleted and not merely left out of the list.
        QCOMPARE(m_store->count(), size_t(left.size()));
    }

    // Answering no deletes nothing but still relists the page, even with new events switched off:
    // "arrived" shows up although fill() was never called here.
    void clearAnsweredNoStillRefreshes() {
        m_settings->showNewEvents = 0;
        LogPage page(*m_settings, *m_store);
        m_store->append(makeEvent(kEventError, "arrived"));
        MessageBoxHook::queueAnswer(false);
        page.clearButton()->click();
        QCOMPARE(rows(page), QStringList{"arrived"});
        QCOMPARE(m_store->count(), size_t(1));
        QVERIFY(!page.showNewEvents()->isChecked());
    }

    void findWalksMatchesThenOlderEventsThenWraps() {
        m_store->append(makeEvent(kEventError, "oldest WORD here"));
        m_store->append(makeEvent(kEventRequest, "hidden word", 1));
        m_store->append(makeEvent(kEventUpdate, "nothing"));
        m_store->append(makeEvent(kEventError, "a word and\r\nanother Word"));
        // Hides event 1, whose text also contains the word, so the search must pass over it.
        m_settings->showRequests = 0;
        LogPage page(*m_settings, *m_store);
        page.fill();
        page.searchEdit()->setText("wOrD");
        struct Expect {
            int event, start, end;
        };
        // Event is the store index, and end is one past the last character. In event 3 the first
        // match is 2 to 6; "\r\n" counts as two characters, which puts the second at 20 to 24.
        // Event 2 has no match and event 1 is hidden, so event 0 follows with 7 to 11. The fourth
        // press wraps round to the first match.
        const Expect steps[] = {{3, 2, 6}, {3, 20, 24}, {0, 7, 11}, {3, 2, 6}};
        for (const Expect& e : steps) {
            page.findButton()->click();
            QCOMPARE(page.rememberedEvent(), e.event);
            QCOMPARE(page.rememberedStart(), e.start);
            QCOMPARE(page.rememberedEnd(), e.end);
            QCOMPARE(page.list()->matchEvent(), e.event);
            QCOMPARE(page.list()->matchFirst(), e.start);
        }
    }

    void findWithoutMatchForgetsAndEmptyTextDoesNothing() {
        m_store->append(makeEvent(kEventError, "alpha"));
        LogPage page(*m_settings, *m_store);
        page.fill();
        page.searchEdit()->setText("alp");
        page.findButton()->click();
        QVERIFY(page.list()->hasMatch());
        // An empty search text leaves the previous match and its highlight alone, while a text
        // that is not found drops the highlight and sets the remembered place back to zero.
        page.searchEdit()->setText("");
        page.findButton()->click();
        QVERIFY(page.list()->hasMatch());  // unchanged
        page.searchEdit()->setText("zeta");
        page.findButton()->click();
        QVERIFY(!page.list()->hasMatch());
        QCOMPARE(page.rememberedEvent(), 0);
        QCOMPARE(page.rememberedEnd(), 0);
    }

    void clickInListClearsHighlightButKeepsPlace() {
        m_store->append(makeEvent(kEventError, "x word word"));
        LogPage page(*m_settings, *m_store);
        page.fill();
        page.searchEdit()->setText("word");
        page.findButton()->click();
        // Emits the signal directly, so the test needs neither a visible page nor mouse
        // coordinates.
        emit page.list()->itemClicked(page.list()->topLevelItem(0), 0);
        QVERIFY(!page.list()->hasMatch());
        page.findButton()->click();
        // The matches in "x word word" start at 2 and 7. Getting 7 shows that the search went on
        // from the remembered place; a forgotten place would give 2 again.
        QCOMPARE(page.rememberedStart(), 7);
    }

    // With ORQ_GUI_SHOTS=DIR set, saves a picture of a filled page for a look (never compared).
    void pictureForReview() {
        const QByteArray dir = qgetenv("ORQ_GUI_SHOTS");
        if (dir.isEmpty()) QSKIP("ORQ_GUI_SHOTS not set");
        m_store->append(
            makeEvent(kEventRequest,
                      "from: 127.0.0.1:40000\ntarget: example.com:80\nservice: Orvandelquistram "
                      "(HTTP:8080)\ntarget path: ->10.0.0.1:1080=>example.com:80"));
        m_store->append(
            makeEvent(kEventError, "proxy chain: FAST (SOCKS5:9050)\nerror: UNABLE TO CONNECT."));
        m_store->append(makeEvent(kEventCheck,
                                  "check result\nproxy: 10.0.0.2:3128 (HTTP,HTTPS)\r\nanonymity: "
                                  "ANONYMOUS, response: 812 ms"));
        m_store->append(makeEvent(kEventUpdate, "PROXY LIST UPDATED: 12 NEW PROXIES."));
        LogPage page(*m_settings, *m_store);
        page.resize(760, 520);
        page.show();
        page.fill();
        page.searchEdit()->setText("anonymity");
        // Searches before the grab so that the picture includes a highlighted match.
        page.find();
        // save() does not create directories, so the test fails if DIR does not exist.
        QVERIFY(page.grab().save(QString::fromLocal8Bit(dir) + "/log-page.png"));
    }

    void rowsShowTypeAndTwoLineDate() {
        m_store->append(makeEvent(kEventCheck, "c"));
        LogPage page(*m_settings, *m_store);
        page.fill();
        QTreeWidgetItem* row = page.list()->topLevelItem(0);
        QCOMPARE(row->text(1), QString("CHECK"));
        QVERIFY(row->text(2).contains("\r\n"));
        // 10 characters of date, 2 of line break and 8 of time make 20. Checking the length and
        // not the text keeps the test independent of the time zone.
        QCOMPARE(row->text(2).size(), 20);  // "YYYY-MM-DD\r\nHH:MM:SS"
        QCOMPARE(page.list()->headerItem()->toolTip(3), QString("EVENT DESCRIPTION"));
    }
};

// Supplies main() with the QApplication that the widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(LogPageTest)
#include "LogPageTest.moc"
