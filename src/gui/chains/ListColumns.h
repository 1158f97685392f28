#pragma once
// A list's columns as one table (title, designed width, alignment, header tooltip): the header
// is set up from it, and each row's texts take their column's alignment.

#include <QTreeWidgetItem>
#include <span>
#include <string>
#include <vector>

namespace orq::gui {

class ListControl;

struct ListColumn {
    const char* title;
    int width;
    Qt::Alignment align;
    const char* tip;
};

// Titles, widths, tooltips and header alignment of every column.
void setUpColumns(ListControl* list, std::span<const ListColumn> columns);

// The row's texts, one a column, aligned as their column; the column `keep` (if any) keeps
// whatever it shows.
void showRowTexts(QTreeWidgetItem* item, const std::vector<std::string>& texts,
                  std::span<const ListColumn> columns, int keep = -1);

// Replaces the list's rows by rows of these texts, then widens columns whose texts do not fit.
void fillRows(ListControl* list, const std::vector<std::vector<std::string>>& rows,
              std::span<const ListColumn> columns);

}  // namespace orq::gui
