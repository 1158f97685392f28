// Message boxes and the custom controls of the window.
#include <QApplication>
#include <QDesktopServices>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>
#include <atomic>
#include <thread>

#include "gui/pages/AboutPage.h"
#include "gui/pages/HelpPage.h"
#include "gui/shell/GuiUiNotifier.h"
#include "gui/shell/ListControl.h"
#include "gui/shell/LogList.h"
#include "gui/shell/MessageBox.h"
#include "gui/shell/SplitterBar.h"
#include "gui/shell/TrayMenu.h"

using namespace orq;
using namespace orq::gui;

namespace {
// Delivers the event synchronously, so the widget has handled it when this returns. A move names
// no changed button and shows the held one only in buttons; a release therefore has to pass
// Qt::NoButton there.
void sendMouse(QWidget* target, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(pos), target->mapToGlobal(QPointF(pos)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Drags the divider at the right edge of column 0 by dx pixels.
void dragDivider(QHeaderView* header, int dx) {
    QWidget* vp = header->viewport();
    // The last pixel of column 0, close enough to the edge for the header to take it as the resize
    // grip. With the section at 0 and 100 pixels wide, x is 99.
    const QPoint at(header->sectionViewportPosition(0) + header->sectionSize(0) - 1,
                    header->height() / 2);
    sendMouse(vp, QEvent::MouseButtonPress, at, Qt::LeftButton);
    // Both moves are measured from the press point, not from each other: a dx of 40 gives +20 and
    // then +40.
    sendMouse(vp, QEvent::MouseMove, at + QPoint(dx / 2, 0), Qt::LeftButton);
    sendMouse(vp, QEvent::MouseMove, at + QPoint(dx, 0), Qt::LeftButton);
    sendMouse(vp, QEvent::MouseButtonRelease, at + QPoint(dx, 0), Qt::NoButton);
}

void doubleClickDivider(QHeaderView* header) {
    QWidget* vp = header->viewport();
    const QPoint at(header->sectionViewportPosition(0) + header->sectionSize(0) - 1,
                    header->height() / 2);
    // Follows the order Qt uses for a real double click: press, release, double click, release.
    // The second press arrives as the double click event itself.
    sendMouse(vp, QEvent::MouseButtonPress, at, Qt::LeftButton);
    sendMouse(vp, QEvent::MouseButtonRelease, at, Qt::NoButton);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(at), vp->mapToGlobal(QPointF(at)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &dbl);
    sendMouse(vp, QEvent::MouseButtonRelease, at, Qt::NoButton);
}
}  // namespace

class ShellTest : public QObject {
    Q_OBJECT
public slots:
    // Called by name through the string given to setUrlHandler in homePageOpensInTheBrowser, so it
    // must stay a slot taking a QUrl, and a rename has to change both places.
    void openUrl(const QUrl& url) { m_opened << url.toString(); }

private:
    QStringList m_opened;

private slots:
    void oneLineMessageIsCentred() {
        MessageBox box(nullptr, "ERROR", "", "WRONG SETTINGS.DAT", ProgramIcon::Message);
        QVERIFY(box.isCentred());
        QCOMPARE(box.windowTitle(), QString("ERROR"));
        QCOMPARE(box.width(), 300);
    }

    void threeLinesAreLeftAlignedAndGrowByTwoLines() {
        MessageBox one(nullptr, "WARNING", "", "ONE", ProgramIcon::Message);
        MessageBox three(nullptr, "WARNING", "", "ONE\nTWO\nTHREE", ProgramIcon::Message);
        const int line = QFontMetrics(three.messageArea()->font()).lineSpacing();
        QVERIFY(!three.isCentred());
        QCOMPARE(three.measuredHeight() - one.measuredHeight(), 2 * line);
        QCOMPARE(three.height() - one.height(), 2 * line);
        // Buttons stay below the text whatever its height.
        QVERIFY(three.okButton()->geometry().top() > three.messageArea()->geometry().bottom());
    }

    void emptyMessageTakesOneLine() {
        MessageBox box(nullptr, "ERROR", "", "", ProgramIcon::Message);
        QCOMPARE(box.measuredHeight(), QFontMetrics(box.messageArea()->font()).lineSpacing());
    }

    void longLineWrapsInsideTheBox() {
        MessageBox box(nullptr, "ERROR", "", QString(400, QChar('W')), ProgramIcon::Message);
        QVERIFY(box.measuredHeight() > QFontMetrics(box.messageArea()->font()).lineSpacing());
        QVERIFY(box.messageArea()->geometry().right() < box.width());
    }

    void answerBoxLayoutAndDefaultNo() {
        QuestionBox box(nullptr, "WARNING", "", "SURE?", ProgramIcon::Question);
        QCOMPARE(box.width(), 350);
        QCOMPARE(box.yesButton()->text(), QString("YES"));
        QCOMPARE(box.noButton()->text(), QString("NO"));
        QVERIFY(box.noButton()->isDefault());
        QCOMPARE(box.yesButton()->x(), 5);
        QCOMPARE(box.noButton()->x(), 240);
    }

    void escapeAndEnterAnswerNo_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("escape") << int(Qt::Key_Escape);
        QTest::newRow("enter") << int(Qt::Key_Return);
    }
    void escapeAndEnterAnswerNo() {
        QFETCH(int, key);
        QuestionBox box(nullptr, "WARNING", "", "SURE?", ProgramIcon::Question);
        box.open();
        QTest::keyClick(&box, Qt::Key(key));
        QCOMPARE(box.result(), int(QDialog::Rejected));
    }

    // The queue supplies one answer per question, and an empty queue means NO. Questions and plain
    // messages are recorded in the same list, so the message shown after two questions is entry 2.
    void hookAnswersQuestionsInOrder() {
        MessageBoxHook::activate();
        MessageBoxHook::queueAnswer(true);
        QVERIFY(ask(nullptr, "WARNING", "", "FIRST?"));
        QVERIFY(!ask(nullptr, "WARNING", "", "SECOND?"));  // queue empty: NO
        showMessage(nullptr, "ERROR", "", "TEXT");
        QCOMPARE(int(MessageBoxHook::shown().size()), 3);
        QCOMPARE(MessageBoxHook::shown()[2].message, QString("TEXT"));
        QVERIFY(!MessageBoxHook::shown()[2].question);
        // The hook is static state shared by the whole process, so it has to be switched off
        // before other tests open boxes.
        MessageBoxHook::deactivate();
    }

    void customListHeaderTooltips() {
        ListControl list;
        list.setColumns({"HOST", "PORT"}, {100, 50});
        QVERIFY(list.addColumnTooltip(0, "PROXY HOST"));
        // Without a text the tooltip falls back to the column's own heading, here PORT. Column 2
        // is refused because only columns 0 and 1 exist.
        QVERIFY(list.addColumnTooltip(1));
        QVERIFY(!list.addColumnTooltip(2, "NONE"));
        QCOMPARE(list.headerItem()->toolTip(0), QString("PROXY HOST"));
        QCOMPARE(list.headerItem()->toolTip(1), QString("PORT"));
    }

    void customListDividerDrag_data() {
        QTest::addColumn<bool>("resizable");
        QTest::newRow("resizable") << true;
        QTest::newRow("fixed") << false;
    }
    void customListDividerDrag() {
        QFETCH(bool, resizable);
        ListControl list;
        list.resize(400, 200);
        list.setColumns({"HOST", "PORT", "TYPE"}, {100, 60, 60});
        list.setResizable(resizable);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        dragDivider(list.header(), 40);
        // Only growth is required, not exactly 140. A fixed column must keep its 100 pixels
        // through both the drag and the double click.
        if (resizable)
            QVERIFY(list.columnWidth(0) > 100);
        else
            QCOMPARE(list.columnWidth(0), 100);
        doubleClickDivider(list.header());
        if (!resizable) QCOMPARE(list.columnWidth(0), 100);
    }

    void logListDividerDoubleClickNeverResizes() {
        LogList list;
        list.resize(600, 300);
        list.setColumnCount(4);
        list.setHeaderLabels({"N", "TYPE", "DATE", "DESCRIPTION"});
        list.setColumnWidth(0, 30);
        // Thirteen digits need more than the 30 pixels of column 0, so fitting the column to its
        // contents would visibly widen it. That is what makes the unchanged width below
        // meaningful.
        list.appendRow("1234567890123", "REQUEST", "2026-01-01\r\n10:00:00", "x", 0, 2);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        doubleClickDivider(list.header());
        QCOMPARE(list.columnWidth(0), 30);
    }

    void logListDescriptionColumnFitsWidestLine() {
        LogList list;
        list.setColumnCount(4);
        list.appendRow("1", "ERROR", "", "short", 0, 3);
        list.fitDescriptionColumn();
        // 250 is the lower bound for the column when the text is short.
        QCOMPARE(list.columnWidth(3), 250);
        // The widest line sits in the middle, between a CRLF and a lone LF, so the width must be
        // taken over every line and not just the first or last.
        const QString wide = QString("line one\r\n") + QString(120, QChar('M')) + "\nend";
        list.appendRow("2", "ERROR", "", wide, 1, 3);
        list.fitDescriptionColumn();
        QVERIFY(list.columnWidth(3) >=
                QFontMetrics(list.font()).horizontalAdvance(QString(120, QChar('M'))));
    }

    void logListRowsAreFourLinesAndColouredByType() {
        LogList list;
        list.setColumnCount(4);
        list.setColours(0x0000AAFF, 0x0064FFFF, 0x0064FF64);
        // Colours are passed with red in the lowest byte: 0x0000AAFF splits into red FF, green AA
        // and blue 00. Type 3 takes the first argument of setColours and type 2 the third.
        QCOMPARE(list.rowColour(3), QColor(0xFF, 0xAA, 0x00));
        QCOMPARE(list.rowColour(2), QColor(0x64, 0xFF, 0x64));
        QCOMPARE(list.rowColour(4), list.rowColour(5));
        // An unknown type yields an invalid QColor rather than some default colour.
        QVERIFY(!list.rowColour(9).isValid());
        QTreeWidgetItem* item = list.appendRow("1", "REQUEST", "", "a", 0, 2);
        // The row holds one-line texts only, so the four-line height is a minimum and does not
        // depend on the content.
        QVERIFY(list.visualItemRect(item).height() >= 4 * list.lineHeight());
    }

    void splitLinesKeepsOffsets_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("starts");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("single") << "abc" << QList<int>{0} << QStringList{"abc"};
        // CRLF is one break that is two characters long: c is at index 4 in the full text, after
        // a, b, CR and LF. A lone LF or CR moves the next start by just one.
        QTest::newRow("crlf") << "ab\r\ncd" << QList<int>{0, 4} << QStringList{"ab", "cd"};
        QTest::newRow("lf and cr")
            << "a\nb\rc" << QList<int>{0, 2, 4} << QStringList{"a", "b", "c"};
        // Empty text gives one empty line starting at 0, not an empty list.
        QTest::newRow("empty") << "" << QList<int>{0} << QStringList{""};
    }
    void splitLinesKeepsOffsets() {
        QFETCH(QString, text);
        QFETCH(QList<int>, starts);
        QFETCH(QStringList, lines);
        const auto parts = splitLines(text);
        // A failed QCOMPARE leaves the function, so the indexing below never runs past the end of
        // parts.
        QCOMPARE(int(parts.size()), int(lines.size()));
        for (int i = 0; i < lines.size(); ++i) {
            QCOMPARE(parts[i].first, starts[i]);
            QCOMPARE(parts[i].second, lines[i]);
        }
    }

    void splitterClampsAndReportsOffset_data() {
        QTest::addColumn<int>("moveTo");
        QTest::addColumn<int>("offset");
        // Offsets are measured from the starting centre line at 201, and the limits apply to that
        // line. 250 gives 250 - 201 = 49; 900 is clamped to 401 and gives 200; 10 is clamped to
        // 102 and gives -99.
        QTest::newRow("within limits") << 250 << 49;
        QTest::newRow("beyond upper limit") << 900 << 200;
        QTest::newRow("below lower limit") << 10 << -99;
        // -1 means that no move is sent; the release then happens at 201, where the press was, and
        // the signal still fires with offset 0.
        QTest::newRow("click without moving") << -1 << 0;
    }
    void splitterClampsAndReportsOffset() {
        QFETCH(int, moveTo);
        QFETCH(int, offset);
        QWidget parent;
        parent.resize(1000, 300);
        // Centre line at x = 200 + 1.
        SplitterBar bar(QRect(200, 0, 3, 300), &parent);
        QCOMPARE(bar.orientation(), SplitterBar::kVertical);
        bar.setLimits(102, 401);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        QSignalSpy spy(&bar, &SplitterBar::dragEnded);
        sendMouse(&bar, QEvent::MouseButtonPress, QPoint(1, 10), Qt::LeftButton);
        QVERIFY(bar.dragging());
        if (moveTo >= 0)
            sendMouse(&bar, QEvent::MouseMove, bar.mapFromParent(QPoint(moveTo, 10)),
                      Qt::LeftButton);
        // The position is converted only after the move has been handled, since the bar may have
        // shifted within its parent by then and its local coordinates with it.
        sendMouse(&bar, QEvent::MouseButtonRelease,
                  bar.mapFromParent(QPoint(moveTo >= 0 ? moveTo : 201, 10)), Qt::NoButton);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), offset);
        QCOMPARE(bar.geometry().left() + bar.width() / 2, 201 + offset);
    }

    void notifierPostsAndSendsOnTheGuiThread() {
        QObject context;
        // Needs no lock: the handler runs on the GUI thread, even for calls made by the worker.
        std::vector<int> seen;
        GuiUiNotifier notifier(&context, [&](const ui::Message& m) {
            const int page = std::get<ui::ShowPage>(m).page;
            seen.push_back(page);
            return page != 7;
        });
        // The handler's return value becomes the result of send(), false only for page 7. Queuing
        // the call and waiting for it here would block the very thread that has to run it.
        QCOMPARE(notifier.send(ui::ShowPage{7}), false);  // on the GUI thread: direct
        // -1 stands for no answer yet; the bool from send() turns it into 0 or 1.
        std::atomic<int> answer{-1};
        std::thread worker([&] {
            notifier.post(ui::ShowPage{1});
            answer = notifier.send(ui::ShowPage{2});
        });
        // Waiting this way keeps the event loop running, which the worker's send() needs. Calling
        // join() first would leave both threads waiting for each other.
        QTRY_COMPARE(answer.load(), 1);
        worker.join();
        QCOMPARE(seen, (std::vector<int>{7, 1, 2}));
    }

    // While the GUI thread waits for workers at shutdown, a worker's send must not wait for it.
    void notifierReleasesWorkersOnceClosing() {
        QObject context;
        GuiUiNotifier notifier(&context, [](const ui::Message&) { return true; });
        std::atomic<uint32_t> shutdownFlag{0};
        notifier.watchShutdownFlag(&shutdownFlag);
        // Holds the worker's request back when it reaches the GUI thread, as a GUI thread busy
        // elsewhere would: once it has been seen, the worker is waiting for its answer.
        struct HoldBack : QObject {
            std::atomic<bool> seen{false};
            bool eventFilter(QObject*, QEvent* e) override {
                // Calls queued from another thread arrive as MetaCall events; other events pass
                // through untouched.
                if (e->type() != QEvent::MetaCall) return false;
                seen = true;
                // Returning true swallows the event, so the handler never runs for this request
                // and the worker gets no answer from it.
                return true;
            }
        } holdBack;
        context.installEventFilter(&holdBack);
        std::atomic<int> answer{-1};
        std::thread worker([&] { answer = notifier.send(ui::ShowPage{3}); });
        QTRY_VERIFY(holdBack.seen.load());
        // Set only after the request has arrived, so this covers a send() that is already waiting.
        // It is a plain store without a wake-up, so send() has to notice the change by itself.
        shutdownFlag = 1;
        worker.join();  // the GUI thread is blocked here, as in the shutdown sequence
        // The handler would have answered true, so 0 shows that send() gave up instead of being
        // served.
        QCOMPARE(answer.load(), 0);
        notifier.setClosing();
        // Reset so that the 0 checked below can only come from the second worker, whose send()
        // starts after closing and must return without the event loop running.
        answer = -1;
        std::thread late([&] { answer = notifier.send(ui::ShowPage{3}); });
        late.join();
        QCOMPARE(answer.load(), 0);
    }

    void helpContents_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("topics");  // "level:title:file"
        // A leading tab sets the level, so B sits at level 1 below A, and both LF and CRLF end a
        // line.
        QTest::newRow("plain") << "A|a.html\n\tB|b.html\r\n"
                               << QStringList{"0:A:a.html", "1:B:b.html"};
        QTest::newRow("comments and blanks") << "# x\n\n  \nC|c.html" << QStringList{"0:C:c.html"};
        // A line counts only with a bar and text on both sides of it; the others are dropped
        // without stopping the parse.
        QTest::newRow("malformed lines")
            << "no bar\n|x.html\nD|\nE|e.html" << QStringList{"0:E:e.html"};
        // Parent paths, absolute paths and even a subfolder such as sub/h.html are dropped; the
        // plain file name is kept.
        QTest::newRow("paths outside the help folder")
            << "F|../secret.html\nG|/etc/passwd\nH|sub/h.html\nI|i.html"
            << QStringList{"0:I:i.html"};
    }
    void helpContents() {
        QFETCH(QString, text);
        QFETCH(QStringList, topics);
        QStringList got;
        // Title and file are filled in by a single arg() call, so a percent sign in a title is not
        // taken for a placeholder.
        for (const HelpTopic& t : parseHelpContents(text))
            got << QString("%1:%2:%3").arg(t.level).arg(t.title, t.file);
        QCOMPARE(got, topics);
    }

    void helpAndAboutPages() {
        HelpPage help;
        QVERIFY(help.ready());
        QVERIFY(help.contents()->topLevelItemCount() >= 5);
        QVERIFY(help.browser()->source().toString().endsWith("Introduction.html"));
        QVERIFY(help.browser()->toPlainText().contains("ORVANDELQUISTRAM"));
        AboutPage about;
        QCOMPARE(about.versionText()->text(), QString("ORVANDELQUISTRAM - V. 1.0"));
        QVERIFY(about.versionText()->isReadOnly());
        // The link shows the address in capitals, while homePageOpensInTheBrowser checks that the
        // constant is opened unchanged.
        QVERIFY(about.link()->text().contains(QString(kHomePageUrl).toUpper()));
    }

    void trayMenuMetrics() {
        TrayMenu menu;
        // The menu is never shown, so its style must be applied by hand before the sizes are read.
        // The actions are looked up by position, so a new menu entry shifts the indices below.
        menu.ensurePolished();
        const QList<QAction*> actions = menu.actions();
        QCOMPARE(menu.actionGeometry(actions[0]).height(), 25);  // title
        QCOMPARE(menu.actionGeometry(actions[1]).height(), 20);  // SETTINGS
        QCOMPARE(menu.actionGeometry(actions[5]).height(), 6);   // separator after LOGS
        QVERIFY(menu.actionGeometry(actions[1]).width() >= 100 + 25);
    }

    void homePageOpensInTheBrowser() {
        // Diverts https addresses to openUrl, so no browser starts. The registration is global to
        // the application and points to this object, hence the removal at the end.
        QDesktopServices::setUrlHandler("https", this, "openUrl");
        m_opened.clear();
        AboutPage about;
        // The text sent with the signal is not an address; the page must open kHomePageUrl by
        // itself, exactly once.
        emit about.link()->linkActivated("home");
        QCOMPARE(m_opened, QStringList{kHomePageUrl});
        QDesktopServices::unsetUrlHandler("https");
    }

    // The longer side decides the orientation: 300 by 3 is horizontal, while the 3 by 300 bar in
    // the clamping test is vertical.
    void horizontalBarFromWideRectangle() {
        QWidget parent;
        SplitterBar bar(QRect(0, 100, 300, 3), &parent);
        QCOMPARE(bar.orientation(), SplitterBar::kHorizontal);
    }
};

QTEST_MAIN(ShellTest)
#include "ShellTest.moc"
