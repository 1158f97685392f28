#pragma once
// The proxy finder page: the list of proxy list web pages (sources) with their use boxes and
// the outcome of each one's last update, the commands that edit, copy, remove, export and
// import them, and UPDATE / CANCEL of the proxy list update with its status and progress.
// The rules and the update itself belong to the Qt-free FinderService, which the headless
// agent runs too; the page shows what it reports.

#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "core/Records.h"
#include "gui/shell/Page.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;
class QTextEdit;

namespace orq {
class CountryTable;
class Settings;
class FinderService;
}  // namespace orq

namespace orq::gui {

class FinderSourceDialog;
class FinderSourceModel;

class ProxyFinderPage : public Page {
    Q_OBJECT
public:
    ProxyFinderPage(Settings& settings, FinderService& service, const CountryTable& countries,
                    QWidget* parent = nullptr);

    // The update's reports and the relayed cancel request.
    void handleMessage(const ui::Message& message) override;
    void stopWorkAndWait() override;
    // The source editor as ADD opens it.
    std::unique_ptr<QWidget> sampleDialog() override;

    // The commands of the page's buttons.
    void add();
    void modify();
    void duplicate();
    void remove();
    void useAll(bool use);
    void exportSources();
    void importSources();
    void startUpdate();
    void cancelUpdate();

    // Runs the source editor; true when it was closed with "SAVE" (tests drive it).
    using DialogRunner = std::function<bool(FinderSourceDialog&)>;
    void setDialogRunner(DialogRunner runner) { m_runDialog = std::move(runner); }
    // Asks for a file name: save or open, the filter chosen (0 text, 1 all files). An empty
    // name cancels the command.
    using FileChooser = std::function<QString(bool save, int& filterIndex)>;
    void setFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }

    // The source editor as ADD or MODIFY opens it, over the page's country table.
    std::unique_ptr<FinderSourceDialog> createEditor(const FinderSource& source);
    // What ADD proposes.
    FinderSource addProposal() const;

    // Selected rows, ascending.
    std::vector<size_t> selectedRows() const;
    void selectRows(const std::vector<size_t>& rows);

    QTableView* list() const { return m_list; }
    FinderSourceModel* model() const { return m_model; }
    QPushButton* addButton() const { return m_add; }
    QPushButton* modifyButton() const { return m_modify; }
    QPushButton* duplicateButton() const { return m_duplicate; }
    QPushButton* removeButton() const { return m_remove; }
    QPushButton* importButton() const { return m_import; }
    QPushButton* exportButton() const { return m_export; }
    QPushButton* plusButton() const { return m_plus; }
    QPushButton* minusButton() const { return m_minus; }
    QPushButton* updateButton() const { return m_update; }
    QPushButton* cancelButton() const { return m_cancel; }
    QTextEdit* statusBox() const { return m_status; }
    QProgressBar* progressBar() const { return m_progress; }
    QLabel* readingLabel() const { return m_reading; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // After a change of the source list: rows again, the current row selected, saved.
    void refill();
    void commitSources();
    void updateButtons();
    // Buttons, status text and progress from the finder's state.
    void showUpdateState();
    void layoutControls();
    bool runEditor(const FinderSource& source, FinderSource& saved);

    Settings& m_settings;
    FinderService& m_service;
    const CountryTable& m_countries;
    FinderSourceModel* m_model;
    QTableView* m_list;
    QPushButton* m_add;
    QPushButton* m_modify;
    QPushButton* m_duplicate;
    QPushButton* m_remove;
    QPushButton* m_import;
    QPushButton* m_export;
    QPushButton* m_plus;
    QPushButton* m_minus;
    QPushButton* m_update;
    QPushButton* m_cancel;
    QTextEdit* m_status;
    QGroupBox* m_commandGroup;
    QGroupBox* m_updateGroup;
    QLabel* m_protocolLabel;
    QComboBox* m_protocol;
    QLabel* m_reading;
    QProgressBar* m_progress;
    // While an update runs: its progress is read a few times a second.
    QTimer m_poll;
    size_t m_sourcesDone = 0;
    DialogRunner m_runDialog;
    FileChooser m_chooseFile;
};

}  // namespace orq::gui
