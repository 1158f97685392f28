#pragma once
// Column widths by content: every column gets the room its texts and title need; when that is
// more than the list has, the widest columns give up room first, down to their designed widths
// (or less, where their texts need less), so one long text (a web proxy's URL in the IP column)
// cannot push the other columns out of sight. Room left over goes to the last column. The
// widths follow the list's size once fitted.

#include <QTreeWidget>

namespace orq::gui {

void widenColumnsToFit(QTreeWidget* list);

// The widths for the room: needed (content), least (designed); both one per column.
QList<int> shareColumnRoom(const QList<int>& needed, const QList<int>& least, int room);

}  // namespace orq::gui
