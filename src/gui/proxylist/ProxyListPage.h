#pragma once
// The proxy list page: every ordinary proxy that passes the view filter, one row each,
// coloured by state and by chain use; ADD, MODIFY, DUPLICATE, DELETE, DELETE ALL, IMPORT,
// PASTE, EXPORT, the view filter, and checks run over the selected rows with their progress
// shown row by row. The rules live in Qt-free code (ProxyListRows, the import and export
// functions, ProxyCheckRun); the page shows what they report.

#include <QDialog>
#include <QPointer>
#include <functional>
#include <string>
#include <vector>

#include "checking/CheckPhase.h"
#include "core/Records.h"
#include "gui/shell/Page.h"
#include "proxylist/ProxyListImport.h"

class QMenu;
class QProgressBar;
class QPushButton;
class QTableView;

namespace orq {
class Settings;
class ProxyStore;
class ChainStore;
class CountryTable;
class EventLogFormatter;
class UiNotifier;
class MessageSink;
class ProxyFactsStore;
namespace checking {
class ProxyCheckRun;
}
}  // namespace orq

namespace orq::gui {

class ProxyTableModel;
class ProxySummaryBar;

class ProxyListPage : public Page {
    Q_OBJECT
public:
    struct Services {
        Settings* settings = nullptr;
        ProxyStore* proxies = nullptr;
        const ChainStore* chains = nullptr;  // the in-chain colour
        const CountryTable* countries = nullptr;
        checking::ProxyCheckRun* checkRun = nullptr;  // none: CHECK does nothing
        EventLogFormatter* log = nullptr;             // the UPDATE event of an import
        UiNotifier* notifier = nullptr;               // what an import posts
        MessageSink* messages = nullptr;
        const ProxyFactsStore* facts = nullptr;  // speed, uptime, site and the tooltip
    };
    ProxyListPage(const Services& services, QWidget* parent = nullptr);
    ~ProxyListPage() override;

    // Repaints, the relayed check requests and the progress of the page's check.
    void handleMessage(const ui::Message& message) override;
    void stopWorkAndWait() override;
    // One step of the page's check: the row of the proxy shows it, when the proxy has one.
    void handleProxyCheck(const ui::ProxyCheckReport& report);

    // The flows of the buttons and menu items.
    void refresh();
    void addProxy();
    void modifyProxy();
    void duplicateProxies();
    void deleteProxies();
    void deleteAll();
    void checkOrAbort();
    void importProxies();
    void importWebProxies();
    void pasteProxies();
    void exportProxies();
    void setFilter();
    void removeFilter();
    void sortBy(int column);
    void showMeasuredColumns();
    // Starts a check of the listed rows (all, or those whose state is UNKNOWN).
    void checkListed(bool onlyUnknown);

    // Test hooks: how dialogs run (default exec()) and where the file dialogs' answers come
    // from (default QFileDialog); an empty name cancels.
    using DialogRunner = std::function<int(QDialog&)>;
    using FileChooser = std::function<QString(bool save, const QString& filter, int& filterIndex)>;
    void setDialogRunner(DialogRunner runner) { m_runDialog = std::move(runner); }
    void setFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }

    QTableView* table() const { return m_table; }
    ProxyTableModel* model() const { return m_model; }
    QPushButton* addButton() const { return m_add; }
    QPushButton* modifyButton() const { return m_modify; }
    QPushButton* duplicateButton() const { return m_duplicate; }
    QPushButton* deleteButton() const { return m_delete; }
    QPushButton* checkButton() const { return m_check; }
    QPushButton* deleteAllButton() const { return m_deleteAll; }
    QPushButton* importButton() const { return m_import; }
    QPushButton* exportButton() const { return m_export; }
    QPushButton* importWebButton() const { return m_importWeb; }
    QPushButton* setFilterButton() const { return m_setFilter; }
    QPushButton* removeFilterButton() const { return m_removeFilter; }
    QProgressBar* progressBar() const { return m_progress; }
    // The list at a glance (states, speed classes, countries), in the top row while no check
    // runs.
    ProxySummaryBar* summaryBar() const { return m_summary; }
    // The check the page shows: idle once the page has shown a check's end.
    checking::CheckPhase checkPhase() const;
    int32_t currentProxyId() const { return m_currentId; }
    const ProxyFilter& viewFilter() const { return m_filter; }
    // The context menu as it would open on a row (or on no row).
    QMenu* buildContextMenu(bool onRow);
    // The selected proxies in selection order.
    std::vector<ProxyPtr> selection() const;
    // The text of the row's cell (for tests and screenshots).
    QString cellText(int row, int column) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fill();
    // A repaint asked from outside (the page shown again, a worker's change): a selection of
    // several proxies stays selected.
    void refreshKeepingSelection();
    void updateButtons();
    void selectCurrent();
    void startCheck(std::vector<ProxyPtr> list);
    void abortCheck();
    // "THE PROXY LIST IS FULL" after an import or paste that found it so.
    void tellIfListFull();
    // Why the check checked nothing (no script or judge), when it did.
    void showCheckRefusal();
    void checkEnded();
    void showProgress();
    void setCheckCaption(const QString& caption);
    bool warnIfUsedByChains(const Proxy& proxy, const char* advice);
    int runDialog(QDialog& dialog);
    QString chooseFile(bool save, const QString& filter, int& filterIndex);
    void refreshChainIds();

    Services m_s;
    ProxyTableModel* m_model;
    QTableView* m_table;
    QPushButton* m_add;
    QPushButton* m_modify;
    QPushButton* m_duplicate;
    QPushButton* m_delete;
    QPushButton* m_check;
    QPushButton* m_deleteAll;
    QPushButton* m_import;
    QPushButton* m_export;
    QPushButton* m_setFilter;
    QPushButton* m_removeFilter;
    QPushButton* m_importWeb;  // created hidden, never shown
    QProgressBar* m_progress;
    ProxySummaryBar* m_summary;

    int32_t m_currentId = -1;
    int m_sortColumn = 0;
    int m_sortDirection = -1;
    ProxyFilter m_filter;
    std::vector<std::string> m_filterTypeNames;
    // A check was started and the page has not shown its end yet.
    bool m_showingCheck = false;
    DialogRunner m_runDialog;
    FileChooser m_chooseFile;
};

}  // namespace orq::gui
