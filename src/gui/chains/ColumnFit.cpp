#include "gui/chains/ColumnFit.h"

#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <algorithm>

namespace orq::gui {

namespace {
constexpr const char* kLeastProperty = "orqDesignedWidths";
constexpr const char* kNeededProperty = "orqNeededWidths";

void applyWidths(QTreeWidget* list) {
    const QList<int> designed = list->property(kLeastProperty).value<QList<int>>();
    const QList<int> needed = list->property(kNeededProperty).value<QList<int>>();
    if (designed.size() != list->columnCount() || needed.size() != designed.size()) return;
    // A column keeps its designed width only while its texts need it: an empty column holds
    // no more room than its title.
    QList<int> least(designed.size());
    for (int c = 0; c < int(designed.size()); ++c) least[c] = std::min(designed[c], needed[c]);
    const int room = list->viewport()->width();
    const QList<int> widths = shareColumnRoom(needed, least, room);
    for (int c = 0; c < int(widths.size()); ++c)
        if (list->columnWidth(c) != widths[c]) list->setColumnWidth(c, widths[c]);
}

// Shares the room again whenever the list's viewport changes size.
class RoomWatcher : public QObject {
public:
    explicit RoomWatcher(QTreeWidget* list) : QObject(list), m_list(list) {
        list->viewport()->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize) applyWidths(m_list);
        return false;
    }

private:
    QTreeWidget* m_list;
};
}  // namespace

QList<int> shareColumnRoom(const QList<int>& needed, const QList<int>& least, int room) {
    QList<int> widths(needed.size());
    long total = 0;
    for (int c = 0; c < int(needed.size()); ++c) {
        widths[c] = std::max(needed[c], least[c]);
        total += widths[c];
    }
    if (widths.isEmpty() || room <= 0) return widths;
    if (total <= room) {
        widths.back() += int(room - total);
        return widths;
    }
    // Too wide: lower a common cap on the columns above their designed width until the rest
    // fits (or every column is at its designed width).
    int low = 0;
    int high = *std::max_element(widths.begin(), widths.end());
    auto sumAt = [&](int cap) {
        long sum = 0;
        for (int c = 0; c < int(widths.size()); ++c)
            sum += std::max(least[c], std::min(widths[c], cap));
        return sum;
    };
    while (low < high) {
        const int mid = (low + high + 1) / 2;
        if (sumAt(mid) <= room)
            low = mid;
        else
            high = mid - 1;
    }
    for (int c = 0; c < int(widths.size()); ++c)
        widths[c] = std::max(least[c], std::min(widths[c], low));
    return widths;
}

void widenColumnsToFit(QTreeWidget* list) {
    // The widths set before the first fit are the designed ones.
    if (!list->property(kLeastProperty).isValid()) {
        QList<int> least;
        for (int c = 0; c < list->columnCount(); ++c) least << list->columnWidth(c);
        list->setProperty(kLeastProperty, QVariant::fromValue(least));
        new RoomWatcher(list);
    }
    QList<int> needed;
    const QAbstractItemView* view = list;  // public in the base view
    for (int c = 0; c < list->columnCount(); ++c)
        needed << std::max(view->sizeHintForColumn(c), list->header()->sectionSizeHint(c));
    list->setProperty(kNeededProperty, QVariant::fromValue(needed));
    applyWidths(list);
}

}  // namespace orq::gui
