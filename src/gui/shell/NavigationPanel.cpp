#include "NavigationPanel.h"

#include <QHeaderView>

namespace orq::gui {

QList<NavigationItem> navigationSection(int section) {
    switch (section) {
        case 0:
            return {{"SETTINGS", PageId::Settings}, {"BROWSER SETTINGS", PageId::BrowserSettings}};
        case 1:
            return {{"PROXY LIST", PageId::ProxyList},
                    {"PROXY FINDER", PageId::ProxyFinder},
                    {"PROXY LIST SCHEDULER", PageId::Scheduler},
                    {"PROXY CHECKER SETTINGS", PageId::CheckerSettings}};
        case 2:
            return {{"PROXY CHAINS", PageId::Chains},
                    {"RULES", PageId::Rules},
                    {"PROXY CHAIN SETTINGS", PageId::ChainSettings}};
        case 3:
            return {{"LOGS", PageId::Log},
                    {"TRAFFIC", PageId::Traffic},
                    {"LOG SETTINGS", PageId::LogSettings}};
        case 4:
            return {{"HELP", PageId::Help}, {"ABOUT", PageId::About}};
        default:
            return {};
    }
}

namespace {
// A tree whose highlight follows only the accepted current item: the view's own mouse and
// key handling never selects a row, so a refused click cannot leave the clicked row
// highlighted beside the old page.
class NavigationTree : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex&,
                                                         const QEvent*) const override {
        return QItemSelectionModel::NoUpdate;
    }
};
}  // namespace

NavigationPanel::NavigationPanel(std::function<bool(PageId)> showPage, QWidget* parent)
    : QWidget(parent), m_showPage(std::move(showPage)) {
    m_tree = new NavigationTree(this);
    m_tree->setHeaderHidden(true);
    m_tree->setAccessibleName(QStringLiteral("PAGES"));
    // Hidden, but assistive tools still read the column's title: not "1".
    m_tree->setHeaderLabels({QStringLiteral("PAGES")});
    m_tree->setRootIsDecorated(false);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(m_tree, &QTreeWidget::currentItemChanged, this, &NavigationPanel::selectionChanging);
}

void NavigationPanel::showSection(int section) {
    const QList<NavigationItem> items = navigationSection(section);
    if (items.isEmpty()) return;
    m_reverting = true;  // emptying the tree is no page choice
    m_tree->clear();
    m_items.clear();
    m_reverting = false;
    m_section = section;
    QTreeWidgetItem* first = nullptr;
    m_reverting = true;
    for (const NavigationItem& n : items) {
        auto* item = new QTreeWidgetItem(m_tree, QStringList{QString::fromLatin1(n.text)});
        item->setData(0, Qt::UserRole, static_cast<int>(n.page));
        m_items.insert(n.page, item);
        if (!first) first = item;
    }
    m_reverting = false;
    m_tree->setCurrentItem(first);
}

void NavigationPanel::selectPage(PageId page) {
    QTreeWidgetItem* item = m_items.value(page);
    if (!item) return;
    m_tree->scrollToItem(item);
    m_tree->setCurrentItem(item);
}

std::optional<PageId> NavigationPanel::selectedPage() const {
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item) return std::nullopt;
    return static_cast<PageId>(item->data(0, Qt::UserRole).toInt());
}

void NavigationPanel::selectionChanging(QTreeWidgetItem* current, QTreeWidgetItem* previous) {
    if (m_reverting || !current) return;
    if (m_showPage && m_showPage(static_cast<PageId>(current->data(0, Qt::UserRole).toInt()))) {
        m_tree->clearSelection();
        current->setSelected(true);
        return;
    }
    // Refused: the old item stays current and highlighted.
    m_reverting = true;
    m_tree->setCurrentItem(previous);
    m_reverting = false;
}

void NavigationPanel::resizeEvent(QResizeEvent*) {
    m_tree->setGeometry(rect());
}

}  // namespace orq::gui
