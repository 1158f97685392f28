#pragma once
// The chain editor: name, own port, type and default flag of one chain, and its ordered links
// (fixed proxies of the list and random links with their filters). It works on a private copy
// of the links and writes the chain only when OK passes the composition rules.

#include <QDialog>
#include <functional>
#include <vector>

#include "core/ChainEditSession.h"
#include "gui/chains/FilterEditing.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace orq {
class Settings;
class ChainStore;
class ProxyStore;
}  // namespace orq

namespace orq::gui {

class ListControl;
class NumberEdit;

class ChainEditorDialog : public QDialog {
    Q_OBJECT
public:
    // idText: "NEW" for a chain made by ADD, else the chain's id.
    ChainEditorDialog(ChainStore& chains, ProxyStore& proxies, const Settings& settings,
                      ChainPtr chain, const QString& idText, QWidget* parent = nullptr);
    ~ChainEditorDialog() override;

    void setFilterEditor(FilterEditor editor) { m_filterEditor = std::move(editor); }
    // Where ADD PROXY gets its proxies (the add-from-list dialog unless a test says else);
    // false when the user cancelled.
    using ProxyPicker = std::function<bool(QWidget* parent, std::vector<ProxyPtr>& picked)>;
    void setProxyPicker(ProxyPicker picker) { m_picker = std::move(picker); }

    const ChainEditSession& session() const { return m_session; }
    QLineEdit* idEdit() const { return m_id; }
    QLineEdit* nameEdit() const { return m_name; }
    NumberEdit* portEdit() const { return m_port; }
    QRadioButton* typeButton(int index) const { return m_types[index]; }
    QCheckBox* defaultBox() const { return m_default; }
    ListControl* list() const { return m_list; }
    QPushButton* addProxyButton() const { return m_addProxy; }
    QPushButton* addRandomButton() const { return m_addRandom; }
    QPushButton* modifyRandomButton() const { return m_modifyRandom; }
    QPushButton* moveUpButton() const { return m_moveUp; }
    QPushButton* moveDownButton() const { return m_moveDown; }
    QPushButton* deleteButton() const { return m_delete; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

    void addProxy();
    void addRandomProxy();
    void modifyRandomProxy();
    void deleteLinks();
    void moveUp();
    void moveDown();
    // The selected rows, in list order.
    std::vector<int> selectedRows() const;

    void accept() override;  // OK: the rules, then the commit
    void reject() override;  // CANCEL, Escape and the close box: the roll-back

private:
    void fill();
    void updateButtons();
    ChainFields fields();
    void showLinkMenu(const QPoint& pos);

    ChainStore& m_chains;
    ProxyStore& m_proxies;
    const Settings& m_settings;
    ChainEditSession m_session;
    FilterEditor m_filterEditor;
    ProxyPicker m_picker;

    QCheckBox* m_default = nullptr;
    QLineEdit* m_id = nullptr;
    QLineEdit* m_name = nullptr;
    NumberEdit* m_port = nullptr;
    QGroupBox* m_typeGroup = nullptr;
    QRadioButton* m_types[6] = {};
    QGroupBox* m_linkGroup = nullptr;
    ListControl* m_list = nullptr;
    QPushButton* m_addProxy = nullptr;
    QPushButton* m_addRandom = nullptr;
    QPushButton* m_modifyRandom = nullptr;
    QPushButton* m_moveUp = nullptr;
    QPushButton* m_moveDown = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

}  // namespace orq::gui
