#include "gui/chains/ListColumns.h"

#include <QHeaderView>

#include "gui/chains/ColumnFit.h"
#include "gui/shell/ListControl.h"
#include "gui/shell/StoredValues.h"

namespace orq::gui {

void setUpColumns(ListControl* list, std::span<const ListColumn> columns) {
    QStringList titles;
    QList<int> widths;
    for (const ListColumn& c : columns) {
        titles << QString::fromLatin1(c.title);
        widths << c.width;
    }
    list->setColumns(titles, widths);
    for (int i = 0; i < int(columns.size()); ++i) {
        list->addColumnTooltip(i, QString::fromLatin1(columns[size_t(i)].tip));
        list->headerItem()->setTextAlignment(i, columns[size_t(i)].align | Qt::AlignVCenter);
    }
}

void showRowTexts(QTreeWidgetItem* item, const std::vector<std::string>& texts,
                  std::span<const ListColumn> columns, int keep) {
    for (int c = 0; c < int(columns.size()); ++c) {
        if (c != keep) item->setText(c, latin1(texts[size_t(c)]));
        item->setTextAlignment(c, columns[size_t(c)].align | Qt::AlignVCenter);
    }
}

void fillRows(ListControl* list, const std::vector<std::vector<std::string>>& rows,
              std::span<const ListColumn> columns) {
    list->clear();
    QList<QTreeWidgetItem*> items;
    for (const auto& texts : rows) {
        auto* item = new QTreeWidgetItem;
        showRowTexts(item, texts, columns);
        items << item;
    }
    list->addTopLevelItems(items);
    widenColumnsToFit(list);
}

}  // namespace orq::gui
