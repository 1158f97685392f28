#include "gui/chains/AddFromListDialog.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/Settings.h"
#include "gui/chains/ListColumns.h"
#include "gui/shell/ListControl.h"

namespace orq::gui {

namespace {
const ListColumn kColumns[agent::kPickColumns] = {
    {"N", 35, Qt::AlignLeft, "PROXY NUMBER"},
    {"IP", 140, Qt::AlignLeft, "PROXY IP"},
    {"PORT", 55, Qt::AlignLeft, "PROXY PORT"},
    {"SPEED", 60, Qt::AlignHCenter, "PROXY SPEED"},
    {"STATE", 75, Qt::AlignHCenter, "PROXY STATE"},
    {"TYPE", 90, Qt::AlignLeft, "PROXY TYPE"},
    {"ANONYMITY", 90, Qt::AlignLeft, "PROXY ANONYMITY"},
    {"LOCATION", 220, Qt::AlignLeft, "PROXY LOCATION"},
};
}  // namespace

AddFromListDialog::AddFromListDialog(const ProxyStore& proxies, const Settings& settings,
                                     FilterEditor filterEditor, QWidget* parent)
    : QDialog(parent),
      m_settings(settings),
      m_filterEditor(std::move(filterEditor)),
      m_pick(proxies, settings) {
    setWindowTitle(QStringLiteral("ADD PROXIES FROM PROXY LIST"));
    m_group = new QGroupBox(QStringLiteral("PROXY LIST"), this);
    m_list = new ListControl(m_group);
    m_list->setAccessibleName(QStringLiteral("PROXY LIST"));
    m_list->setSortingEnabled(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    setUpColumns(m_list, kColumns);
    m_list->header()->setSortIndicatorShown(false);
    // Only this list's own header sorts it.
    connect(m_list->header(), &QHeaderView::sectionClicked, this, &AddFromListDialog::sortBy);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &AddFromListDialog::updateButtons);

    m_add = new QPushButton(QStringLiteral("ADD PROXY"), this);
    m_setFilter = new QPushButton(QStringLiteral("SET FILTER"), this);
    m_removeFilter = new QPushButton(QStringLiteral("REMOVE FILTER"), this);
    m_cancel = new QPushButton(QStringLiteral("CANCEL"), this);
    m_add->setDefault(true);
    connect(m_add, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_setFilter, &QPushButton::clicked, this, &AddFromListDialog::setFilter);
    connect(m_removeFilter, &QPushButton::clicked, this, &AddFromListDialog::removeFilter);

    auto* groupLayout = new QVBoxLayout(m_group);
    groupLayout->addWidget(m_list);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_add);
    buttons->addWidget(m_setFilter);
    buttons->addWidget(m_removeFilter);
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_group);
    layout->addLayout(buttons);
    resize(820, 420);

    fill();
    m_setFilter->setEnabled(m_pick.listHadProxies());
}

void AddFromListDialog::fill() {
    m_shown = m_pick.shown();
    // Rows are numbered as they are added; a later sort keeps their numbers.
    const int displayForm = int(m_settings.locationDisplayForm.load());
    std::vector<std::vector<std::string>> rows;
    for (size_t i = 0; i < m_shown.size(); ++i)
        rows.push_back(agent::pickRowTexts(*m_shown[i], int(i) + 1, displayForm));
    fillRows(m_list, rows, kColumns);
    updateButtons();
}

void AddFromListDialog::updateButtons() {
    m_add->setEnabled(!m_list->selectedItems().isEmpty());
    m_removeFilter->setEnabled(m_pick.filterHasConditions());
}

std::vector<ProxyPtr> AddFromListDialog::selectedProxies() const {
    std::vector<ProxyPtr> out;
    for (int row = 0; row < m_list->topLevelItemCount(); ++row)
        if (m_list->topLevelItem(row)->isSelected() && row < int(m_shown.size()))
            out.push_back(m_shown[row]);
    return out;
}

void AddFromListDialog::setFilter() {
    ProxyFilter filter = m_pick.filter();
    if (m_filterEditor && m_filterEditor(this, filter, FilterDialogMode::ProxyList)) {
        m_pick.applyFilter(filter);
        fill();
    }
    updateButtons();
}

void AddFromListDialog::removeFilter() {
    m_pick.removeFilter();
    fill();
}

void AddFromListDialog::sortBy(int column) {
    m_sortColumn = column;
    // Rows and proxies move together; the row numbers stay with their proxies.
    std::vector<std::pair<ProxyPtr, QTreeWidgetItem*>> rows;
    QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    while (m_list->topLevelItemCount() > 0) {
        QTreeWidgetItem* item = m_list->takeTopLevelItem(0);
        rows.emplace_back(m_shown[rows.size()], item);
    }
    const int direction = m_direction;
    std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
        return agent::comparePicked(*a.first, *b.first, column, direction) < 0;
    });
    m_direction = -m_direction;
    m_shown.clear();
    QList<QTreeWidgetItem*> items;
    for (auto& [proxy, item] : rows) {
        m_shown.push_back(proxy);
        items << item;
    }
    m_list->addTopLevelItems(items);
    for (QTreeWidgetItem* item : selected) item->setSelected(true);
    updateButtons();
}

}  // namespace orq::gui
