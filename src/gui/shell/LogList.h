#pragma once
// The event list of the log page: four-line rows coloured by event type, the text of the current
// search match highlighted in its row, column widths the divider double-click cannot change.

#include <QStyledItemDelegate>
#include <QTreeWidget>

namespace orq::gui {

class HeaderDoubleClickBlocker;

class LogList : public QTreeWidget {
    Q_OBJECT
public:
    // Item data roles of a row (column 0).
    static constexpr int kEventIndexRole = Qt::UserRole;
    static constexpr int kEventTypeRole = Qt::UserRole + 1;
    static constexpr int kDescriptionColumn = 3;

    explicit LogList(QWidget* parent = nullptr);

    // Background colours as stored in the settings (0x00BBGGRR): ERROR, UPDATE/CHECK, REQUEST.
    void setColours(uint32_t colour1, uint32_t colour2, uint32_t colour3);
    QColor rowColour(int eventType) const;
    // Background of a selected row, across the whole width of the list.
    static QColor selectedRowColour(const QPalette& palette);

    bool addColumnTooltip(int column, const QString& text = QString());
    void setResizable(bool resizable);
    bool resizable() const { return m_resizable; }

    // One row: number, type text, date text, description; the event's index and type as data.
    QTreeWidgetItem* appendRow(const QString& number, const QString& type, const QString& date,
                               const QString& description, int eventIndex, int eventType);
    // Column 3 becomes as wide as the widest description line, at least 250 pixels.
    void fitDescriptionColumn();

    // Rows kept across new events. Each row knows its event by the log's running event
    // number (PackedEvents::firstNumber); its event index (kEventIndexRole) and its shown
    // number (column 0, 1 = newest) follow from the list's state without touching the row, so
    // a new event costs one row, not a refill.
    QTreeWidgetItem* makeEventRow(const QString& type, const QString& date,
                                  const QString& description, uint64_t eventNumber,
                                  int eventType) const;
    // Empties the list; rows made afterwards count from 1 again.
    void clearRows();
    // Puts rows (newest first) above the others. A list scrolled away from the newest row keeps
    // showing the rows it showed.
    void addNewestRows(const QList<QTreeWidgetItem*>& newestFirst);
    // The running number of the log's oldest event: rows of older events are removed from the
    // bottom; the match's event index moves with the others.
    void setFirstEventNumber(uint64_t number);
    uint64_t firstEventNumber() const { return m_firstNumber; }
    // Widens column 3 for these rows' descriptions (never narrows it).
    void widenDescriptionColumn(const QList<QTreeWidgetItem*>& rows);

    // Highlights characters [first, last) of the description in the row of this event index.
    void markMatch(int eventIndex, int first, int last);
    void clearMatch();
    bool hasMatch() const { return m_foundEvent >= 0; }
    int matchEvent() const { return m_foundEvent; }
    int matchFirst() const { return m_first; }
    int matchLast() const { return m_last; }
    QTreeWidgetItem* rowOfEvent(int eventIndex) const;

    int lineHeight() const { return m_lineHeight; }

protected:
    // The row colour reaches the right edge of the list, past the last column.
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;

private:
    friend class LogEventItem;
    int widestLine(const QTreeWidgetItem* row) const;

    QColor m_colours[3];
    uint64_t m_firstNumber = 0;
    uint64_t m_rowsMade = 0;
    int m_foundEvent = -1;
    int m_first = 0;
    int m_last = 0;
    bool m_resizable = true;
    int m_lineHeight = 0;
    HeaderDoubleClickBlocker* m_blocker = nullptr;
};

// Splits at "\r\n", "\r" or "\n"; each part is (start offset, text).
QList<std::pair<int, QString>> splitLines(const QString& text);

class LogRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit LogRowDelegate(LogList* list) : QStyledItemDelegate(list), m_list(list) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    LogList* m_list;
};

}  // namespace orq::gui
