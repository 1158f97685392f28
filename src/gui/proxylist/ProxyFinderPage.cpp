#include "ProxyFinderPage.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTextEdit>
#include <algorithm>

#include "FinderSourceDialog.h"
#include "FinderSourceModel.h"
#include "core/Protocols.h"
#include "core/Settings.h"
#include "gui/shell/ControlLabel.h"
#include "gui/shell/MessageBox.h"
#include "gui/shell/StoredValues.h"
#include "proxylist/FinderService.h"

namespace orq::gui {

namespace {

constexpr const char* kFileFilters = "Text (*.txt);;All Files (*.*)";
constexpr int kProgressRowHeight = 26;

// The selected rows once the user agrees to the command (verb) on them; none otherwise.
std::vector<size_t> confirmedRows(QWidget* page, std::vector<size_t> rows, const char* verb) {
    if (rows.empty()) return rows;
    const QString question = QStringLiteral("ARE YOU SURE YOU WANT TO %1 %2 URL(S)?")
                                 .arg(QString::fromLatin1(verb))
                                 .arg(rows.size());
    if (!ask(page, QStringLiteral("WARNING"), QString(), question, ProgramIcon::Question))
        return {};
    return rows;
}

}  // namespace

ProxyFinderPage::ProxyFinderPage(Settings& settings, FinderService& service,
                                 const CountryTable& countries, QWidget* parent)
    : Page(PageId::ProxyFinder, QSize(600, 300), parent),
      m_settings(settings),
      m_service(service),
      m_countries(countries) {
    m_model = new FinderSourceModel(service.sources(), &service.health(), this);
    m_model->setFailureColour(storedColour(settings.colour4));
    m_list = new QTableView(this);
    m_list->setModel(m_model);
    m_list->setAccessibleName(QStringLiteral("PROXY LIST URLS"));
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setShowGrid(true);
    m_list->setWordWrap(false);
    m_list->setCornerButtonEnabled(false);
    m_list->verticalHeader()->hide();
    m_list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_list->verticalHeader()->setDefaultSectionSize(m_list->fontMetrics().height() + 6);
    m_list->horizontalHeader()->setHighlightSections(false);
    m_list->horizontalHeader()->setStretchLastSection(true);
    for (int c = 0; c < FinderSourceModel::kColumnCount; ++c)
        m_list->setColumnWidth(c, FinderSourceModel::defaultWidth(c));

    m_add = new QPushButton(QStringLiteral("ADD"), this);
    m_modify = new QPushButton(QStringLiteral("MODIFY"), this);
    m_duplicate = new QPushButton(QStringLiteral("DUPLICATE"), this);
    m_remove = new QPushButton(QStringLiteral("REMOVE"), this);
    m_import = new QPushButton(QStringLiteral("IMPORT"), this);
    m_export = new QPushButton(QStringLiteral("EXPORT"), this);
    m_plus = new QPushButton(QStringLiteral("+"), this);
    m_plus->setAccessibleName(QStringLiteral("USE ALL URLS"));
    m_plus->setToolTip(QStringLiteral("USE ALL URLS FOR PROXY LIST UPDATE"));
    m_minus = new QPushButton(QStringLiteral("-"), this);
    m_minus->setAccessibleName(QStringLiteral("USE NO URL"));
    m_minus->setToolTip(QStringLiteral("USE NO URL FOR PROXY LIST UPDATE"));
    m_update = new QPushButton(QStringLiteral("UPDATE"), this);
    m_update->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("CANCEL"), this);
    m_cancel->setEnabled(false);
    m_commandGroup = new QGroupBox(this);
    m_updateGroup = new QGroupBox(this);
    m_commandGroup->lower();
    m_updateGroup->lower();

    m_status = new QTextEdit(this);
    m_status->setReadOnly(true);
    m_status->setAccessibleName(QStringLiteral("PROXY LIST UPDATE STATUS"));
    m_status->setFocusPolicy(Qt::NoFocus);
    {
        QPalette p = m_status->palette();
        p.setColor(QPalette::Base, palette().color(QPalette::Button));
        p.setColor(QPalette::Text, Qt::black);
        m_status->setPalette(p);
    }

    m_reading = new QLabel(this);
    m_reading->setAccessibleName(QStringLiteral("URL BEING READ"));
    m_reading->setTextFormat(Qt::PlainText);
    m_progress = new QProgressBar(this);
    m_progress->setAccessibleName(QStringLiteral("PROXY LIST UPDATE PROGRESS"));
    m_progress->setTextVisible(true);
    m_reading->hide();
    m_progress->hide();

    m_protocolLabel = new QLabel(QStringLiteral("ADD PROXIES WITH THIS PROTOCOL"), this);
    m_protocol = new QComboBox(this);
    m_protocol->setAccessibleName(QStringLiteral("ADD PROXIES WITH THIS PROTOCOL"));
    tieLabel(m_protocolLabel, m_protocol);
    for (const ProtocolInfo& p : protocols()) m_protocol->addItem(QString::fromLatin1(p.name));
    m_protocolLabel->hide();
    m_protocol->hide();
    if (const ProtocolInfo* p = protocolOf(settings.finderProtocol.load()))
        m_protocol->setCurrentIndex(int(p - protocols().data()));

    connect(m_add, &QPushButton::clicked, this, &ProxyFinderPage::add);
    connect(m_modify, &QPushButton::clicked, this, &ProxyFinderPage::modify);
    connect(m_duplicate, &QPushButton::clicked, this, &ProxyFinderPage::duplicate);
    connect(m_remove, &QPushButton::clicked, this, &ProxyFinderPage::remove);
    connect(m_import, &QPushButton::clicked, this, &ProxyFinderPage::importSources);
    connect(m_export, &QPushButton::clicked, this, &ProxyFinderPage::exportSources);
    connect(m_plus, &QPushButton::clicked, this, [this] { useAll(true); });
    connect(m_minus, &QPushButton::clicked, this, [this] { useAll(false); });
    connect(m_update, &QPushButton::clicked, this, &ProxyFinderPage::startUpdate);
    connect(m_cancel, &QPushButton::clicked, this, &ProxyFinderPage::cancelUpdate);
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ProxyFinderPage::updateButtons);
    connect(m_model, &FinderSourceModel::useChanged, this, [this] { commitSources(); });
    connect(m_list, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.column() != FinderSourceModel::kUse) modify();
    });
    m_poll.setInterval(200);
    connect(&m_poll, &QTimer::timeout, this, &ProxyFinderPage::showUpdateState);

    m_runDialog = [](FinderSourceDialog& dialog) { return dialog.exec() == QDialog::Accepted; };
    m_chooseFile = [this](bool save, int& filterIndex) {
        const QString dir = QString::fromStdString(m_settings.installDir);
        const QString filters = QString::fromLatin1(kFileFilters);
        QString chosen;
        const QString name =
            save ? QFileDialog::getSaveFileName(this, QString(), dir, filters, &chosen)
                 : QFileDialog::getOpenFileName(this, QString(), dir, filters, &chosen);
        filterIndex = chosen.startsWith(QStringLiteral("Text")) ? 0 : 1;
        return name;
    };

    refill();
    showUpdateState();
}

void ProxyFinderPage::handleMessage(const ui::Message& message) {
    if (std::holds_alternative<ui::UpdateReport>(message)) showUpdateState();
    if (std::holds_alternative<ui::CancelUpdate>(message)) cancelUpdate();
}

void ProxyFinderPage::stopWorkAndWait() {
    m_poll.stop();
    m_service.stopAndWait();
}

std::vector<size_t> ProxyFinderPage::selectedRows() const {
    std::vector<size_t> rows;
    for (const QModelIndex& index : m_list->selectionModel()->selectedRows())
        rows.push_back(size_t(index.row()));
    std::sort(rows.begin(), rows.end());
    return rows;
}

void ProxyFinderPage::selectRows(const std::vector<size_t>& rows) {
    QItemSelection selection;
    for (size_t row : rows) {
        const QModelIndex left = m_model->index(int(row), 0);
        const QModelIndex right = m_model->index(int(row), FinderSourceModel::kColumnCount - 1);
        if (left.isValid()) selection.select(left, right);
    }
    m_list->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void ProxyFinderPage::refill() {
    FinderSources& sources = m_service.sources();
    sources.fixCurrentIndex();
    m_model->refill();
    const int current = sources.currentIndex();
    if (current >= 0) {
        const QModelIndex index = m_model->index(current, 0);
        m_list->selectionModel()->setCurrentIndex(
            index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        m_list->scrollTo(index);
    }
    updateButtons();
}

void ProxyFinderPage::commitSources() {
    m_service.saveSources();
}

void ProxyFinderPage::updateButtons() {
    const bool any = m_list->selectionModel()->hasSelection();
    for (QPushButton* b : {m_modify, m_duplicate, m_remove, m_export}) b->setEnabled(any);
}

std::unique_ptr<FinderSourceDialog> ProxyFinderPage::createEditor(const FinderSource& source) {
    auto dialog = std::make_unique<FinderSourceDialog>(
        m_countries, int(m_settings.locationDisplayForm.load()), this);
    dialog->setSource(source);
    return dialog;
}

std::unique_ptr<QWidget> ProxyFinderPage::sampleDialog() {
    return createEditor(addProposal());
}

FinderSource ProxyFinderPage::addProposal() const {
    return m_service.sources().addProposal();
}

bool ProxyFinderPage::runEditor(const FinderSource& source, FinderSource& saved) {
    std::unique_ptr<FinderSourceDialog> dialog = createEditor(source);
    if (!m_runDialog(*dialog) || dialog->result() != QDialog::Accepted) return false;
    saved = dialog->savedSource();
    m_service.setTakeLocations(dialog->takeLocations());
    return true;
}

void ProxyFinderPage::add() {
    FinderSource saved;
    if (!runEditor(addProposal(), saved)) return;
    m_service.sources().add(saved);
    refill();
    commitSources();
}

void ProxyFinderPage::modify() {
    const std::vector<size_t> rows = selectedRows();
    if (rows.empty()) return;
    FinderSources& sources = m_service.sources();
    FinderSource saved;
    if (!runEditor(sources.sources()[rows.front()], saved)) return;
    sources.modify(rows.front(), saved);
    refill();
    commitSources();
}

void ProxyFinderPage::duplicate() {
    const std::vector<size_t> rows = confirmedRows(this, selectedRows(), "DUPLICATE");
    if (rows.empty()) return;
    m_service.sources().duplicate(rows);
    refill();
    commitSources();
}

void ProxyFinderPage::remove() {
    const std::vector<size_t> rows = confirmedRows(this, selectedRows(), "DELETE");
    if (rows.empty()) return;
    m_service.sources().remove(rows);
    refill();
    commitSources();
    updateButtons();
}

void ProxyFinderPage::useAll(bool use) {
    m_service.sources().setAllInUse(use);
    const std::vector<size_t> rows = selectedRows();
    m_model->refill();
    selectRows(rows);
    commitSources();
}

void ProxyFinderPage::exportSources() {
    const std::vector<size_t> rows = selectedRows();
    if (rows.empty()) return;
    int filter = 0;
    const QString name = m_chooseFile(true, filter);
    if (name.isEmpty()) return;
    const std::string path = sourceFileName(name.toStdString(), filter);
    // A file that cannot be written ends the command without a message.
    m_service.exportSources(path, rows);
}

void ProxyFinderPage::importSources() {
    int filter = 0;
    const QString name = m_chooseFile(false, filter);
    if (name.isEmpty()) return;
    if (!m_service.importSources(name.toStdString())) return;
    refill();
}

void ProxyFinderPage::startUpdate() {
    if (m_service.finder().busy()) return;
    m_settings.finderProtocol =
        uint8_t(protocols()[size_t(std::clamp(m_protocol->currentIndex(), 0, 5))].bit);
    m_service.update();  // warns by itself when there is nothing to read
    showUpdateState();
}

void ProxyFinderPage::cancelUpdate() {
    if (m_service.finder().running() &&
        !ask(this, QStringLiteral("WARNING"), QString(), QString::fromLatin1(kAbortUpdateQuestion),
             ProgramIcon::Question))
        return;
    m_service.cancel();
    showUpdateState();
}

void ProxyFinderPage::showUpdateState() {
    const ProxyFinder& finder = m_service.finder();
    const bool busy = finder.busy();
    m_update->setText(finder.finished() ? QStringLiteral("FINISH") : QStringLiteral("UPDATE"));
    m_update->setEnabled(!busy);
    m_cancel->setEnabled(busy);
    const QString status = latin1(finder.statusText());
    if (m_status->toPlainText() != status) m_status->setPlainText(status);

    const UpdateProgress progress = finder.progress();
    if (busy) {
        m_progress->setRange(0, int(std::max<size_t>(progress.total, 1)));
        m_progress->setValue(int(progress.done));
        m_progress->setFormat(QStringLiteral("%1 OF %2 URL(S) READ, %3 PROXIE(S) ADDED")
                                  .arg(progress.done)
                                  .arg(progress.total)
                                  .arg(progress.added));
        m_reading->setText(progress.current.empty()
                               ? QString()
                               : QStringLiteral("READING: ") + latin1(progress.current));
        if (!m_poll.isActive()) m_poll.start();
    } else {
        m_poll.stop();
    }
    // The progress row shows only while an update runs; the list gives it room.
    if (m_progress->isHidden() == busy) {
        m_progress->setVisible(busy);
        m_reading->setVisible(busy);
        layoutControls();
    }
    if (progress.done != m_sourcesDone || !busy) {
        m_sourcesDone = progress.done;
        m_model->refreshHealth();
    }
}

void ProxyFinderPage::resizeEvent(QResizeEvent* event) {
    Page::resizeEvent(event);
    layoutControls();
}

void ProxyFinderPage::layoutControls() {
    const int w = width();
    const int h = height();
    const bool progressShown = !m_progress->isHidden();
    const int listHeight = std::max(0, h - 110 - (progressShown ? kProgressRowHeight : 0));
    m_list->setGeometry(0, 0, std::max(0, w - 5), listHeight);
    if (progressShown) {
        const int y = h - 110 - kProgressRowHeight + 2;
        const int barWidth = std::min(300, std::max(150, w / 3));
        m_reading->setGeometry(5, y, std::max(0, w - barWidth - 15), 22);
        m_progress->setGeometry(w - barWidth - 5, y, barWidth, 22);
    }
    m_commandGroup->setGeometry(0, h - 110, w, 38);
    m_updateGroup->setGeometry(0, h - 80, w, 70);
    const int y = h - 100;
    m_add->setGeometry(5, y, 80, 25);
    m_modify->setGeometry(90, y, 80, 25);
    m_remove->setGeometry(175, y, 80, 25);
    m_duplicate->setGeometry(260, y, 80, 25);
    m_export->setGeometry(345, y, 80, 25);
    m_import->setGeometry(430, y, 80, 25);
    m_plus->setGeometry(w - 80, y, 35, 25);
    m_minus->setGeometry(w - 40, y, 35, 25);
    m_update->setGeometry(5, h - 70, 150, 25);
    m_cancel->setGeometry(5, h - 40, 150, 25);
    m_status->setGeometry(160, h - 70, 350, 55);
    QWidget::update();
}

void ProxyFinderPage::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        startUpdate();
        return;
    }
    Page::keyPressEvent(event);
}

}  // namespace orq::gui
