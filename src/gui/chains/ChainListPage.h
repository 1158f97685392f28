#pragma once
// The proxy chain page: every chain of the chain store with its state, shown live; ADD,
// MODIFY, DELETE, CLEAR LIST through the chain editor and the store; START / STOP of the
// chains' ports through their threads; CHECK / ABORT with the chain checker; the "U" (in use)
// and "D" (default) columns. A running chain is never edited.

#include <QPushButton>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "agent/ChainListControl.h"
#include "checking/CheckPhase.h"
#include "gui/chains/FilterEditing.h"
#include "gui/shell/Page.h"

class QMenu;
class QTreeWidgetItem;

namespace orq {
class CountryTable;
class Settings;
class ChainStore;
class ProxyStore;
class UiNotifier;
}  // namespace orq

namespace orq::agent {
class TrafficSampler;
}

namespace orq::checking {
class ChainChecker;
class ChainCheckRun;
}  // namespace orq::checking

namespace orq::gui {

class ListControl;
class ChainEditorDialog;

class ChainListPage : public Page {
    Q_OBJECT
public:
    // Without a checker, CHECK does nothing; the countries are those the filter dialog lists.
    // The check's progress goes to notifier, which hands it back to the page (handleMessage).
    ChainListPage(Settings& settings, ProxyStore& proxies, ChainStore& chains,
                  std::unique_ptr<checking::ChainChecker> checker, const CountryTable* countries,
                  UiNotifier& notifier, QWidget* parent = nullptr);
    ~ChainListPage() override;

    bool mayLeave() override;
    // A listener started or stopped: the rows show it; and the progress of the page's check.
    void handleMessage(const ui::Message& message) override;
    // Shutdown: a running check is aborted and its thread waited for.
    void stopWorkAndWait() override;

    // How an editor is run (modally unless a test says else); returns the dialog's result.
    void setEditorRunner(std::function<int(ChainEditorDialog&)> runner) {
        m_runEditor = std::move(runner);
    }
    void setFilterEditor(FilterEditor editor) { m_filterEditor = std::move(editor); }
    // Where the TRAFFIC column reads each chain's rates; none: the column stays empty.
    void setTraffic(const agent::TrafficSampler* traffic);
    // Writes each running chain's current rates into its TRAFFIC cell (once a second while the
    // page is shown).
    void showTraffic();

    // The flows of the buttons and the menu.
    void addChain();
    void modifyChain();
    void deleteChains();
    void runChains();
    void checkOrAbort();
    void clearList();
    void refresh();
    // A double click on a row's cell.
    void toggleDefault(int row, int column);
    // The context menu for a right click at a point of the list's viewport (not shown).
    std::unique_ptr<QMenu> contextMenu(const QPoint& pos);

    ListControl* list() const { return m_list; }
    QPushButton* button(int index) const { return m_buttons[index]; }  // ADD .. CLEAR LIST
    QPushButton* addButton() const { return m_buttons[0]; }
    QPushButton* modifyButton() const { return m_buttons[1]; }
    QPushButton* deleteButton() const { return m_buttons[2]; }
    QPushButton* runButton() const { return m_buttons[3]; }
    QPushButton* checkButton() const { return m_buttons[4]; }
    QPushButton* clearButton() const { return m_buttons[5]; }
    // The row showing the chain, or -1.
    int rowOf(const Chain& chain) const;
    ChainPtr chainAt(int row) const;
    const std::vector<ChainPtr>& selection() const { return m_selection; }
    checking::CheckPhase checkPhase() const;
    // The hop times of a chain's last check, as its row's tooltip shows them.
    QString hopText(const Chain& chain) const;
    // The tooltip: the hop times, then the figures of the chain's last check (its time,
    // speed and test site, by the page's CHECK or the background check).
    QString checkText(const Chain& chain) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fill();
    void sortRows(int direction);
    void headerClicked(int column);
    void updateButtons();
    void itemChanged(QTreeWidgetItem* item, int column);
    void showRow(QTreeWidgetItem* item, const Chain& chain, int number);
    void paintRow(QTreeWidgetItem* item, const Chain& chain);
    void startCheck(std::vector<ChainPtr> chains);
    void showCheckProgress(const ui::ChainCheckProgress& progress);
    void showContextMenu(const QPoint& pos);
    int runEditor(const ChainPtr& chain, const QString& idText);
    void warnStop(const Chain& chain);
    // A chain just made the default while stopped: asks whether to start it.
    void offerStart(const ChainPtr& chain);

    Settings& m_settings;
    ProxyStore& m_proxies;
    ChainStore& m_chains;
    agent::ChainListControl m_control;
    std::unique_ptr<checking::ChainChecker> m_checker;
    std::unique_ptr<checking::ChainCheckRun> m_run;
    std::function<int(ChainEditorDialog&)> m_runEditor;
    FilterEditor m_filterEditor;

    ListControl* m_list = nullptr;
    QPushButton* m_buttons[6] = {};
    std::vector<ChainPtr> m_selection;
    int32_t m_rememberedId = -1;
    int m_sortColumn = 0;
    int m_direction = -1;
    bool m_filling = false;
    const agent::TrafficSampler* m_traffic = nullptr;
    QTimer m_trafficTimer;
};

}  // namespace orq::gui
