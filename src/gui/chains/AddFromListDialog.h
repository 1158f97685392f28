#pragma once
// "ADD PROXIES FROM PROXY LIST": picks fixed links for the chain editor from the ordinary
// proxies of the proxy list, narrowed by a filter of its own and sorted by a clicked column.

#include <QDialog>
#include <memory>
#include <vector>

#include "agent/ProxyPickList.h"
#include "core/Records.h"
#include "gui/chains/FilterEditing.h"

class QGroupBox;
class QPushButton;

namespace orq {
class Settings;
class ProxyStore;
}  // namespace orq

namespace orq::gui {

class ListControl;

class AddFromListDialog : public QDialog {
    Q_OBJECT
public:
    AddFromListDialog(const ProxyStore& proxies, const Settings& settings,
                      FilterEditor filterEditor, QWidget* parent = nullptr);

    // The proxies of the selected rows, in row order (the result of ADD PROXY).
    std::vector<ProxyPtr> selectedProxies() const;

    ListControl* list() const { return m_list; }
    QPushButton* addButton() const { return m_add; }
    QPushButton* setFilterButton() const { return m_setFilter; }
    QPushButton* removeFilterButton() const { return m_removeFilter; }
    QPushButton* cancelButton() const { return m_cancel; }

    void setFilter();
    void removeFilter();
    // A click on the list's header.
    void sortBy(int column);

private:
    void fill();
    void updateButtons();

    const Settings& m_settings;
    FilterEditor m_filterEditor;
    agent::ProxyPickList m_pick;
    std::vector<ProxyPtr> m_shown;  // in row order
    int m_sortColumn = 0;
    int m_direction = -1;
    QGroupBox* m_group = nullptr;
    ListControl* m_list = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_setFilter = nullptr;
    QPushButton* m_removeFilter = nullptr;
    QPushButton* m_cancel = nullptr;
};

}  // namespace orq::gui
