// Columns share a list's room by content: a long text in one column (a web proxy's URL in the
// IP column) gives up room before the other columns are pushed out of sight.
#include <QTest>
#include <QTreeWidget>

#include "gui/chains/ColumnFit.h"

using namespace orq::gui;

class ColumnFitTest : public QObject {
    Q_OBJECT
private slots:
    void shareColumnRoom_data() {
        QTest::addColumn<QList<int>>("needed");
        QTest::addColumn<QList<int>>("least");
        QTest::addColumn<int>("room");
        QTest::addColumn<QList<int>>("widths");
        QTest::newRow("room to spare goes to the last column")
            << QList<int>{50, 100, 80} << QList<int>{40, 60, 60} << 300 << QList<int>{50, 100, 150};
        QTest::newRow("a long column gives up room first")
            << QList<int>{25, 600, 50, 110, 170} << QList<int>{25, 120, 50, 110, 170} << 700
            << QList<int>{25, 345, 50, 110, 170};
        QTest::newRow("never below the designed widths")
            << QList<int>{100, 400} << QList<int>{100, 200} << 150 << QList<int>{100, 200};
        QTest::newRow("a list not laid out yet keeps the content widths")
            << QList<int>{30, 90} << QList<int>{20, 50} << 0 << QList<int>{30, 90};
    }
    void shareColumnRoom() {
        QFETCH(QList<int>, needed);
        QFETCH(QList<int>, least);
        QFETCH(int, room);
        QFETCH(QList<int>, widths);
        QCOMPARE(orq::gui::shareColumnRoom(needed, least, room), widths);
    }

    // A list shown wider than its columns need fills its width; narrower, the long column
    // gives way and the others keep their room.
    void listFollowsItsWidth() {
        QTreeWidget list;
        list.setColumnCount(3);
        list.setColumnWidth(0, 60);
        list.setColumnWidth(1, 60);
        list.setColumnWidth(2, 60);
        new QTreeWidgetItem(&list, QStringList{"1", QString(80, u'W'), "HIGH ANONYMOUS"});
        list.resize(400, 200);
        list.show();
        widenColumnsToFit(&list);
        const int room = list.viewport()->width();
        QCOMPARE(list.columnWidth(0) + list.columnWidth(1) + list.columnWidth(2), room);
        QVERIFY(list.columnWidth(2) >= 60);
        const int third = list.columnWidth(2);
        list.resize(2000, 200);
        QTRY_COMPARE(list.columnWidth(0) + list.columnWidth(1) + list.columnWidth(2),
                     list.viewport()->width());
        QVERIFY(list.columnWidth(2) >= third);
    }
};

QTEST_MAIN(ColumnFitTest)
#include "ColumnFitTest.moc"
