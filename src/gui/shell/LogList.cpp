#include "LogList.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>

#include "gui/shell/ListControl.h"
#include "gui/shell/StoredValues.h"

namespace orq::gui {

namespace {
constexpr int kTextPad = 5;
}  // namespace

// A row of the log list: its event's running number and the order it was made in.
class LogEventItem : public QTreeWidgetItem {
public:
    LogEventItem(const QStringList& texts, uint64_t eventNumber, uint64_t made)
        : QTreeWidgetItem(texts, QTreeWidgetItem::UserType),
          m_eventNumber(eventNumber),
          m_made(made) {}

    uint64_t eventNumber() const { return m_eventNumber; }
    void setMade(uint64_t made) { m_made = made; }

    QVariant data(int column, int role) const override {
        const auto* list = static_cast<const LogList*>(treeWidget());
        if (list && column == 0) {
            // The newest row is number 1; rows are only ever added above and dropped below.
            if (role == Qt::DisplayRole) return QString::number(list->m_rowsMade - m_made + 1);
            if (role == LogList::kEventIndexRole)
                return int(m_eventNumber - std::min(m_eventNumber, list->m_firstNumber));
        }
        return QTreeWidgetItem::data(column, role);
    }

private:
    uint64_t m_eventNumber;
    uint64_t m_made;
};

QList<std::pair<int, QString>> splitLines(const QString& text) {
    QList<std::pair<int, QString>> lines;
    int start = 0;
    int i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            lines.append({start, text.mid(start, i - start)});
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            start = ++i;
            continue;
        }
        ++i;
    }
    lines.append({start, text.mid(start)});
    return lines;
}

LogList::LogList(QWidget* parent) : QTreeWidget(parent) {
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setItemDelegate(new LogRowDelegate(this));
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    m_lineHeight = QFontMetrics(font()).lineSpacing();
    m_colours[0] = storedColour(0x0000AAFF);
    m_colours[1] = storedColour(0x0064FFFF);
    m_colours[2] = storedColour(0x0064FF64);
    // The divider double-click never auto-sizes a column of this list.
    m_blocker = new HeaderDoubleClickBlocker(this);
    header()->viewport()->installEventFilter(m_blocker);
}

void LogList::setColours(uint32_t colour1, uint32_t colour2, uint32_t colour3) {
    m_colours[0] = storedColour(colour1);
    m_colours[1] = storedColour(colour2);
    m_colours[2] = storedColour(colour3);
    viewport()->update();
}

QColor LogList::rowColour(int eventType) const {
    switch (eventType) {
        case 2:
            return m_colours[2];
        case 3:
            return m_colours[0];
        case 4:
        case 5:
            return m_colours[1];
        default:
            return {};
    }
}

bool LogList::addColumnTooltip(int column, const QString& text) {
    if (column < 0 || column >= columnCount()) return false;
    headerItem()->setToolTip(column, text.isEmpty() ? headerItem()->text(column) : text);
    return true;
}

void LogList::setResizable(bool resizable) {
    m_resizable = resizable;
    header()->setSectionResizeMode(resizable ? QHeaderView::Interactive : QHeaderView::Fixed);
}

QTreeWidgetItem* LogList::appendRow(const QString& number, const QString& type, const QString& date,
                                    const QString& description, int eventIndex, int eventType) {
    auto* item = new QTreeWidgetItem(this, QStringList{number, type, date, description});
    item->setData(0, kEventIndexRole, eventIndex);
    item->setData(0, kEventTypeRole, eventType);
    return item;
}

int LogList::widestLine(const QTreeWidgetItem* row) const {
    const QFontMetrics fm(font());
    int widest = 0;
    for (const auto& line : splitLines(row->text(kDescriptionColumn)))
        widest = std::max(widest, fm.horizontalAdvance(line.second) + 2 * kTextPad);
    return widest;
}

void LogList::fitDescriptionColumn() {
    if (columnCount() <= kDescriptionColumn) return;
    int widest = 250;
    for (int row = 0; row < topLevelItemCount(); ++row)
        widest = std::max(widest, widestLine(topLevelItem(row)));
    setColumnWidth(kDescriptionColumn, widest);
}

void LogList::widenDescriptionColumn(const QList<QTreeWidgetItem*>& rows) {
    if (columnCount() <= kDescriptionColumn) return;
    int widest = std::max(250, columnWidth(kDescriptionColumn));
    for (const QTreeWidgetItem* row : rows) widest = std::max(widest, widestLine(row));
    if (widest != columnWidth(kDescriptionColumn)) setColumnWidth(kDescriptionColumn, widest);
}

QTreeWidgetItem* LogList::makeEventRow(const QString& type, const QString& date,
                                       const QString& description, uint64_t eventNumber,
                                       int eventType) const {
    auto* item = new LogEventItem(QStringList{QString(), type, date, description}, eventNumber, 0);
    item->setData(0, kEventTypeRole, eventType);
    return item;
}

void LogList::clearRows() {
    clear();
    m_rowsMade = 0;
}

void LogList::addNewestRows(const QList<QTreeWidgetItem*>& newestFirst) {
    if (newestFirst.isEmpty()) return;
    // Numbered from the oldest of them up: the newest gets the highest count.
    uint64_t made = m_rowsMade + uint64_t(newestFirst.size());
    for (QTreeWidgetItem* item : newestFirst) {
        if (item->type() == QTreeWidgetItem::UserType)
            static_cast<LogEventItem*>(item)->setMade(made);
        --made;
    }
    QScrollBar* bar = verticalScrollBar();
    const int shownFrom = bar->value();
    insertTopLevelItems(0, newestFirst);
    m_rowsMade += uint64_t(newestFirst.size());
    if (shownFrom > 0) {
        // The scroll range grows with the rows only once the view lays them out.
        executeDelayedItemsLayout();
        const int rows = int(newestFirst.size());
        const int step = verticalScrollMode() == QAbstractItemView::ScrollPerItem
                             ? 1
                             : std::max(1, rowHeight(indexFromItem(topLevelItem(0))));
        bar->setValue(shownFrom + rows * step);
    }
}

void LogList::setFirstEventNumber(uint64_t number) {
    const uint64_t dropped = number > m_firstNumber ? number - m_firstNumber : 0;
    m_firstNumber = number;
    while (topLevelItemCount() > 0) {
        QTreeWidgetItem* last = topLevelItem(topLevelItemCount() - 1);
        if (last->type() != QTreeWidgetItem::UserType ||
            static_cast<LogEventItem*>(last)->eventNumber() >= number)
            break;
        delete last;
    }
    if (m_foundEvent >= 0 && dropped > 0) {
        if (uint64_t(m_foundEvent) < dropped)
            clearMatch();
        else
            m_foundEvent -= int(dropped);
    }
}

QTreeWidgetItem* LogList::rowOfEvent(int eventIndex) const {
    for (int row = 0; row < topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = topLevelItem(row);
        if (item->data(0, kEventIndexRole).toInt() == eventIndex) return item;
    }
    return nullptr;
}

void LogList::markMatch(int eventIndex, int first, int last) {
    clearMatch();
    m_foundEvent = eventIndex;
    m_first = first;
    m_last = last;
    if (QTreeWidgetItem* item = rowOfEvent(eventIndex)) {
        scrollToItem(item);
        // Bring the matched text into view too when the description is wider than the list.
        const int x = columnViewportPosition(kDescriptionColumn) + horizontalOffset();
        const QFontMetrics fm(font());
        const QString text = item->text(kDescriptionColumn);
        int lineStart = 0;
        for (const auto& line : splitLines(text)) {
            if (line.first <= first) lineStart = line.first;
        }
        const int matchX =
            x + kTextPad + fm.horizontalAdvance(text.mid(lineStart, first - lineStart));
        if (matchX < horizontalOffset() || matchX > horizontalOffset() + viewport()->width() - 50)
            horizontalScrollBar()->setValue(std::max(0, matchX - 20));
    }
    viewport()->update();
}

void LogList::clearMatch() {
    m_foundEvent = -1;
    m_first = m_last = 0;
    viewport()->update();
}

void LogList::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                      const QModelIndex& index) const {
    const int type = index.sibling(index.row(), 0).data(kEventTypeRole).toInt();
    const QColor fill = rowColour(type);
    QRect row = option.rect;
    row.setRight(std::max(row.right(), viewport()->width()));
    // The row's colour, or the selection's, reaches the right edge of the list.
    if (selectionModel()->isSelected(index))
        painter->fillRect(row, selectedRowColour(option.palette));
    else if (fill.isValid())
        painter->fillRect(row, fill);
    QTreeWidget::drawRow(painter, option, index);
    // Grid lines, so that rows of the same colour stay apart.
    painter->save();
    painter->setPen(QColor(192, 192, 192));
    painter->drawLine(row.left(), row.bottom(), row.right(), row.bottom());
    for (int c = 0; c < columnCount(); ++c) {
        const int x = columnViewportPosition(c) + columnWidth(c) - 1;
        painter->drawLine(x, row.top(), x, row.bottom());
    }
    painter->restore();
}

QColor LogList::selectedRowColour(const QPalette& palette) {
    return palette.color(QPalette::Highlight).lighter(160);
}

QSize LogRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(4 * m_list->lineHeight() + 2);
    return size;
}

void LogRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
    painter->save();
    const QModelIndex first = index.sibling(index.row(), 0);
    const int type = first.data(LogList::kEventTypeRole).toInt();
    const bool selected = option.state & QStyle::State_Selected;
    const QColor fill = m_list->rowColour(type);
    QRect cell = option.rect;
    if (selected) {
        painter->fillRect(cell, LogList::selectedRowColour(option.palette));
    } else if (fill.isValid()) {
        painter->fillRect(cell, fill);
    }
    painter->setPen(option.palette.color(QPalette::Text));
    painter->setFont(option.font);
    const QFontMetrics fm(option.font);
    const int lineH = m_list->lineHeight();
    const QRect textArea = cell.adjusted(kTextPad, 1, -2, -1);
    Qt::Alignment align = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt());
    if (!(align & Qt::AlignHorizontal_Mask)) align |= Qt::AlignLeft;
    const QString text = index.data(Qt::DisplayRole).toString();
    const bool found = index.column() == LogList::kDescriptionColumn && m_list->hasMatch() &&
                       first.data(LogList::kEventIndexRole).toInt() == m_list->matchEvent();
    int y = textArea.top();
    for (const auto& [start, line] : splitLines(text)) {
        if (y >= textArea.bottom()) break;
        const QRect lineRect(textArea.left(), y, textArea.width(), lineH);
        if (found && m_list->matchLast() > start && m_list->matchFirst() < start + line.size()) {
            // Draw the line in three runs so that the matched characters stand out.
            const int a = std::max(0, m_list->matchFirst() - start);
            const int b = std::min<int>(int(line.size()), m_list->matchLast() - start);
            int x = lineRect.left();
            const QString before = line.left(a), match = line.mid(a, b - a), after = line.mid(b);
            painter->drawText(QRect(x, y, fm.horizontalAdvance(before), lineH),
                              Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, before);
            x += fm.horizontalAdvance(before);
            const QRect matchRect(x, y, fm.horizontalAdvance(match), lineH);
            painter->fillRect(matchRect, option.palette.color(QPalette::Highlight));
            painter->setPen(option.palette.color(QPalette::HighlightedText));
            painter->drawText(matchRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                              match);
            painter->setPen(option.palette.color(QPalette::Text));
            x += matchRect.width();
            painter->drawText(
                QRect(x, y, std::max(0, lineRect.right() - x), lineH),
                Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                fm.elidedText(after, Qt::ElideRight, std::max(0, lineRect.right() - x)));
        } else {
            painter->drawText(
                lineRect,
                int(align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter | Qt::TextSingleLine,
                fm.elidedText(line, Qt::ElideRight, lineRect.width()));
        }
        y += lineH;
    }
    painter->restore();
}

}  // namespace orq::gui
