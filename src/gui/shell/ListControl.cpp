#include "ListControl.h"

#include <QEvent>
#include <QHeaderView>
#include <QMouseEvent>

namespace orq::gui {

bool HeaderDoubleClickBlocker::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick) {
        auto* header = qobject_cast<QHeaderView*>(watched->parent());
        if (!header) return false;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const int x = mouse->position().toPoint().x();
        // Only a click near a divider is refused; a double-click elsewhere stays a click.
        const int index = header->logicalIndexAt(x);
        if (index < 0) return true;
        const int left = header->sectionViewportPosition(index);
        const int right = left + header->sectionSize(index);
        const int grip = header->style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, header);
        return x - left <= grip || right - x <= grip;
    }
    return false;
}

ListControl::ListControl(QWidget* parent) : QTreeWidget(parent) {
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAlternatingRowColors(false);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    header()->setSectionsClickable(true);
    setSortingEnabled(true);
    sortByColumn(-1, Qt::AscendingOrder);
}

void ListControl::setColumns(const QStringList& titles, const QList<int>& widths) {
    setColumnCount(int(titles.size()));
    setHeaderLabels(titles);
    for (int i = 0; i < titles.size() && i < widths.size(); ++i) setColumnWidth(i, widths[i]);
    setResizable(m_resizable);
}

bool ListControl::addColumnTooltip(int column, const QString& text) {
    if (column < 0 || column >= columnCount()) return false;
    QTreeWidgetItem* head = headerItem();
    head->setToolTip(column, text.isEmpty() ? head->text(column) : text);
    return true;
}

void ListControl::setResizable(bool resizable) {
    m_resizable = resizable;
    header()->setSectionResizeMode(resizable ? QHeaderView::Interactive : QHeaderView::Fixed);
    if (resizable) {
        if (m_blocker) {
            header()->viewport()->removeEventFilter(m_blocker);
        }
    } else {
        if (!m_blocker) m_blocker = new HeaderDoubleClickBlocker(this);
        header()->viewport()->installEventFilter(m_blocker);
    }
}

void ListControl::autoSizeColumns() {
    for (int i = 0; i < columnCount(); ++i) resizeColumnToContents(i);
    viewport()->update();
}

}  // namespace orq::gui
