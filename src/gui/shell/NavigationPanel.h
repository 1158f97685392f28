#pragma once
// The navigation panel: one section at a time as a small tree of page names. Choosing a name
// asks the main window to show that page; a refusal keeps the old selection.

#include <QMap>
#include <QTreeWidget>
#include <functional>
#include <optional>

#include "gui/shell/Page.h"

namespace orq::gui {

struct NavigationItem {
    const char* text;
    PageId page;
};
// The items of section 0 to 4, in display order.
QList<NavigationItem> navigationSection(int section);

class NavigationPanel : public QWidget {
    Q_OBJECT
public:
    // showPage(page) answers whether the page was shown.
    NavigationPanel(std::function<bool(PageId)> showPage, QWidget* parent = nullptr);

    void showSection(int section);
    void selectPage(PageId page);
    int currentSection() const { return m_section; }
    // The page of the current item; none while the section is empty.
    std::optional<PageId> selectedPage() const;
    QTreeWidget* tree() const { return m_tree; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void selectionChanging(QTreeWidgetItem* current, QTreeWidgetItem* previous);

    std::function<bool(PageId)> m_showPage;
    QTreeWidget* m_tree;
    QMap<PageId, QTreeWidgetItem*> m_items;
    int m_section = -1;
    bool m_reverting = false;
};

}  // namespace orq::gui
