#include "ProxyListPage.h"

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QTableView>
#include <unordered_set>

#include "checking/ProxyCheckThread.h"
#include "core/ChainStore.h"
#include "core/Protocols.h"
#include "core/ProxyFactsStore.h"
#include "core/ProxyFilterMatch.h"
#include "core/ProxyStore.h"
#include "core/Settings.h"
#include "core/UiNotifier.h"
#include "gui/proxylist/ProxyEditDialog.h"
#include "gui/proxylist/ProxySummaryBar.h"
#include "gui/proxylist/ProxyTableModel.h"
#include "gui/shell/MessageBox.h"
#include "gui/shell/StoredValues.h"
#include "proxylist/ProxyListSummary.h"

namespace orq::gui {

namespace {
// The page keeps the list at no more than this many proxies when it adds some itself.
constexpr size_t kLastCountForAdding = 55555;
}  // namespace

ProxyListPage::ProxyListPage(const Services& services, QWidget* parent)
    : Page(PageId::ProxyList, QSize(600, 300), parent), m_s(services) {
    m_model = new ProxyTableModel(*m_s.settings, this);
    m_model->rows().setDisplayForm(int(m_s.settings->locationDisplayForm.load()));
    m_table = new QTableView(this);
    m_table->setAccessibleName(QStringLiteral("PROXY LIST"));
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setShowGrid(true);
    m_table->setWordWrap(false);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the list; the arrows move in it.
    m_table->setTabKeyNavigation(false);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 4);
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->horizontalHeader()->setSectionsClickable(true);
    // The given widths, widened where this font needs more for the longest text a column
    // shows.
    // The type column takes the list of every protocol, the longest it can show; the last
    // column (the location) takes the room the others leave.
    QString everyType;
    for (const ProtocolInfo& p : protocols())
        everyType += (everyType.isEmpty() ? "" : ",") + QString::fromLatin1(p.name);
    const QString widest[kProxyColumnCount] = {
        "55555",        "255.255.255.255", "65535", "UNKNOWN", "CHECKING...",
        everyType,      "HIGH ANONYMOUS",  "",      "99999",   "100%",
        "BLOCKED (HTTP 403)"};
    m_table->horizontalHeader()->setStretchLastSection(true);
    for (int c = 0; c < kProxyColumnCount; ++c) {
        const QFontMetrics metrics = m_table->fontMetrics();
        const int needed =
            std::max(
                metrics.horizontalAdvance(widest[c]),
                metrics.horizontalAdvance(QString::fromLatin1(ProxyTableModel::columnTitle(c)))) +
            14;
        m_table->setColumnWidth(c, std::max(ProxyTableModel::columnWidth(c), needed));
    }
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    // The selection stays visible when the list loses the focus.
    QPalette palette = m_table->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight,
                     palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    m_table->setPalette(palette);

    auto makeButton = [this](const char* text) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        b->setAutoDefault(false);
        return b;
    };
    m_add = makeButton("ADD");
    m_modify = makeButton("MODIFY");
    m_duplicate = makeButton("DUPLICATE");
    m_delete = makeButton("DELETE");
    m_check = makeButton("CHECK");
    m_deleteAll = makeButton("DELETE ALL");
    m_import = makeButton("IMPORT");
    m_export = makeButton("EXPORT");
    m_setFilter = makeButton("SET FILTER");
    m_removeFilter = makeButton("REMOVE FILTER");
    m_importWeb = makeButton("IMPORT WEB PROXIES");
    m_importWeb->hide();
    m_progress = new QProgressBar(this);
    m_progress->setAccessibleName(QStringLiteral("CHECK PROGRESS"));
    m_progress->setTextVisible(true);
    m_progress->hide();
    m_summary = new ProxySummaryBar(this);
    connect(m_summary, &QAbstractButton::clicked, this, [this] {
        showMessage(this, QStringLiteral("PROXY LIST SUMMARY"), QString(),
                    latin1(m_summary->summary().details()).trimmed());
    });

    // Tab goes as the page reads: the filter buttons above the list, the list, the buttons
    // below it.
    QWidget* order[] = {m_setFilter, m_removeFilter, m_summary, m_table,     m_add,    m_modify,
                        m_duplicate, m_delete,       m_check,   m_deleteAll, m_export, m_import};
    for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

    connect(m_add, &QPushButton::clicked, this, &ProxyListPage::addProxy);
    connect(m_modify, &QPushButton::clicked, this, &ProxyListPage::modifyProxy);
    connect(m_duplicate, &QPushButton::clicked, this, &ProxyListPage::duplicateProxies);
    connect(m_delete, &QPushButton::clicked, this, &ProxyListPage::deleteProxies);
    connect(m_check, &QPushButton::clicked, this, &ProxyListPage::checkOrAbort);
    connect(m_deleteAll, &QPushButton::clicked, this, &ProxyListPage::deleteAll);
    connect(m_import, &QPushButton::clicked, this, &ProxyListPage::importProxies);
    connect(m_export, &QPushButton::clicked, this, &ProxyListPage::exportProxies);
    connect(m_setFilter, &QPushButton::clicked, this, &ProxyListPage::setFilter);
    connect(m_removeFilter, &QPushButton::clicked, this, &ProxyListPage::removeFilter);
    connect(m_importWeb, &QPushButton::clicked, this, &ProxyListPage::importWebProxies);
    connect(m_table->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &ProxyListPage::sortBy);
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ProxyListPage::updateButtons);
    connect(m_table, &QTableView::doubleClicked, this, [this] {
        if (!m_showingCheck) modifyProxy();
    });
    connect(m_table, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        const bool onRow = m_table->indexAt(pos).isValid();
        QMenu* menu = buildContextMenu(onRow);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_table->viewport()->mapToGlobal(pos));
    });

    // Delete deletes the selection (with the button's question); Ctrl+V pastes.
    m_table->installEventFilter(this);

    m_filter = ProxyFilter{};
    refresh();
}

ProxyListPage::~ProxyListPage() = default;

// Sees the table's key presses before the table does. Delete is swallowed even when its button is
// disabled, so the table never handles it itself; Paste works in every check state, like the menu
// entry.
bool ProxyListPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_table && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Delete)) {
            if (m_delete->isEnabled()) deleteProxies();
            return true;
        }
        if (key->matches(QKeySequence::Paste)) {
            pasteProxies();
            return true;
        }
    }
    return Page::eventFilter(watched, event);
}

void ProxyListPage::resizeEvent(QResizeEvent* event) {
    Page::resizeEvent(event);
    const int w = width(), h = height();
    m_setFilter->setGeometry(0, 0, 100, 25);
    m_removeFilter->setGeometry(101, 0, 100, 25);
    // The check's progress takes the free part of the top row.
    m_progress->setGeometry(206, 2, std::max(0, w - 206), 21);
    m_summary->setGeometry(m_progress->geometry());
    m_table->setGeometry(0, 25, w, std::max(0, h - 50));
    const int y = h - 25;
    QPushButton* bottom[6] = {m_add, m_modify, m_duplicate, m_delete, m_check, m_deleteAll};
    for (int i = 0; i < 6; ++i) bottom[i]->setGeometry(76 * i, y, 75, 25);
    m_export->setGeometry(w - 132, y, 65, 25);
    m_import->setGeometry(w - 66, y, 65, 25);
}

// Collects the proxy ids linked in any chain for the model. Each chain's mutex is held only while
// its ids are copied; without a chain store the model gets an empty set.
void ProxyListPage::refreshChainIds() {
    std::unordered_set<int32_t> ids;
    if (m_s.chains) {
        for (const ChainPtr& chain : m_s.chains->snapshot()) {
            std::lock_guard lock(chain->mutex);
            ids.insert(chain->linkIds.begin(), chain->linkIds.end());
        }
    }
    m_model->setChainIds(std::move(ids));
}

void ProxyListPage::showMeasuredColumns() {
    // The columns of what the checks measure besides, while the options that measure it are on.
    const Settings& s = *m_s.settings;
    m_table->setColumnHidden(kColKiBs, s.speedTestUrl.get().empty());
    m_table->setColumnHidden(kColUptime, s.checkHistory.load() == 0);
    m_table->setColumnHidden(kColSite, s.siteTestUrl.get().empty());
}

void ProxyListPage::fill() {
    refreshChainIds();
    showMeasuredColumns();
    m_model->rows().setDisplayForm(int(m_s.settings->locationDisplayForm.load()));
    m_model->rows().setFacts(m_s.facts);
    const std::vector<ProxyPtr> entries = m_s.proxies->snapshot();
    m_model->rebuild([&](ProxyListRows& rows) { rows.fill(entries, m_filter, m_currentId); });
    // Deleting and importing stay possible while a check runs: the check holds its records
    // by shared ownership and ignores the ones that are gone.
    m_deleteAll->setEnabled(!entries.empty());
    m_import->setEnabled(true);
    m_importWeb->setEnabled(true);
    m_summary->setSummary(ProxyListSummary::of(m_model->rows().rows()));
}

// Call this after any change to the store, the filter or m_currentId. Painting is off meanwhile,
// so the unsorted, unselected steps in between never show. The order matters: sorting moves rows,
// so the current one can be looked up only afterwards, and updateButtons needs the final
// selection.
void ProxyListPage::refresh() {
    m_table->setUpdatesEnabled(false);
    fill();
    // The last sort again: its direction negated is the direction of the last header click.
    const int column = m_sortColumn;
    m_model->rebuild([&](ProxyListRows& rows) { rows.sort(column, -m_sortDirection); });
    selectCurrent();
    updateButtons();
    m_table->setUpdatesEnabled(true);
}

void ProxyListPage::refreshKeepingSelection() {
    std::unordered_set<int32_t> chosen;
    for (const ProxyPtr& proxy : selection()) chosen.insert(proxy->id);
    if (chosen.size() <= 1) {
        refresh();
        return;
    }
    m_table->setUpdatesEnabled(false);
    refresh();
    // The rows chosen before, as ranges (a selection of thousands stays cheap).
    QItemSelection ranges;
    const auto& rows = m_model->rows();
    for (int i = 0; i < rows.count();) {
        if (!chosen.count(rows.row(i).proxy->id)) {
            ++i;
            continue;
        }
        const int first = i;
        while (i < rows.count() && chosen.count(rows.row(i).proxy->id)) ++i;
        ranges.select(m_model->index(first, 0), m_model->index(i - 1, kProxyColumnCount - 1));
    }
    QItemSelectionModel* selection = m_table->selectionModel();
    {
        const QSignalBlocker block(selection);
        selection->select(ranges, QItemSelectionModel::ClearAndSelect);
    }
    updateButtons();
    m_table->setUpdatesEnabled(true);
}

// Selects the row whose proxy has the id m_currentId and scrolls to it. The signals are blocked
// because clearing the selection would otherwise run updateButtons, which when idle sets
// m_currentId to -1 before the search begins. If the proxy is deleted or filtered out, nothing is
// selected.
void ProxyListPage::selectCurrent() {
    QItemSelectionModel* selection = m_table->selectionModel();
    const QSignalBlocker block(selection);
    selection->clearSelection();
    if (m_currentId == -1) return;
    const auto& rows = m_model->rows();
    for (int i = 0; i < rows.count(); ++i) {
        if (rows.row(i).proxy->id != m_currentId) continue;
        const QModelIndex index = m_model->index(i, 0);
        selection->setCurrentIndex(index,
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        m_table->scrollTo(index);
        return;
    }
}

// Each click sorts and then flips the direction, whichever column it was. Starting from 1, a click
// on column 1 sorts with 1 and stores -1; a click on column 2 then sorts with -1 and stores 1.
// refresh negates the stored value to repeat the last sort, so both places must change together.
void ProxyListPage::sortBy(int column) {
    if (column < 0 || column >= kProxyColumnCount) return;
    m_sortColumn = column;
    const int direction = m_sortDirection;
    m_model->rebuild([&](ProxyListRows& rows) { rows.sort(column, direction); });
    m_sortDirection = -m_sortDirection;
    selectCurrent();
    updateButtons();
}

// Returns the proxies themselves rather than row numbers, so the result stays usable after a
// refresh has moved or removed the rows. Indexes past the current row count are skipped.
std::vector<ProxyPtr> ProxyListPage::selection() const {
    std::vector<ProxyPtr> out;
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    out.reserve(size_t(rows.size()));
    for (const QModelIndex& index : rows)
        if (index.row() < m_model->rows().count())
            out.push_back(m_model->rows().row(index.row()).proxy);
    return out;
}

QString ProxyListPage::cellText(int row, int column) const {
    return latin1(m_model->rows().cellText(row, column));
}

void ProxyListPage::updateButtons() {
    const std::vector<ProxyPtr> selected = selection();
    const bool any = !selected.empty();
    const bool idle = !m_showingCheck;
    // While a check runs only DELETE (and DELETE ALL, IMPORT, PASTE) follow the selection.
    m_delete->setEnabled(any);
    if (!idle) return;
    m_add->setEnabled(true);
    m_import->setEnabled(true);
    m_importWeb->setEnabled(true);
    m_setFilter->setEnabled(true);
    if (any)
        m_currentId = selected.front()->id;
    else
        m_currentId = -1;
    m_duplicate->setEnabled(any);
    m_modify->setEnabled(any);
    m_export->setEnabled(any);
    m_check->setEnabled(any && !(selected.size() == 1 && selected.front()->types == kTypeCgi));
    m_removeFilter->setEnabled(!isFilterEmpty(m_filter));
}

QMenu* ProxyListPage::buildContextMenu(bool onRow) {
    auto* menu = new QMenu(this);
    const bool idle = !m_showingCheck;
    auto item = [&](const char* text, bool enabled, void (ProxyListPage::*slot)()) {
        QAction* a = menu->addAction(QString::fromLatin1(text), this, slot);
        a->setEnabled(enabled);
        return a;
    };
    const bool storeEmpty = m_s.proxies->count() == 0;
    item("ADD", idle, &ProxyListPage::addProxy);
    item("MODIFY", onRow && idle, &ProxyListPage::modifyProxy);
    item("DUPLICATE", onRow && idle, &ProxyListPage::duplicateProxies);
    item("DELETE", onRow, &ProxyListPage::deleteProxies);
    const checking::CheckPhase phase = checkPhase();
    const char* check = idle                                      ? "CHECK"
                        : phase == checking::CheckPhase::Checking ? "ABORT"
                                                                  : "ABORTING...";
    item(check, phase == checking::CheckPhase::Checking || (idle && onRow),
         &ProxyListPage::checkOrAbort);
    item("DELETE ALL", !storeEmpty, &ProxyListPage::deleteAll);
    item("IMPORT", true, &ProxyListPage::importProxies);
    item("EXPORT", onRow && idle, &ProxyListPage::exportProxies);
    menu->addSeparator();
    item("PASTE", true, &ProxyListPage::pasteProxies);
    return menu;
}

bool ProxyListPage::warnIfUsedByChains(const Proxy& proxy, const char* advice) {
    std::vector<ChainPtr> chains;
    m_s.proxies->chainsUsing(proxy.id, chains);
    if (chains.empty()) return false;
    QString text = QStringLiteral("THIS PROXY IS USED IN PROXY CHAIN(S):\n");
    for (const ChainPtr& chain : chains)
        text += QStringLiteral("\"%1\"\n").arg(latin1(chain->name));
    text += QString::fromLatin1(advice);
    showMessage(this, QStringLiteral("WARNING"),
                QStringLiteral("%1:%2").arg(latin1(proxy.host)).arg(proxy.port), text,
                ProgramIcon::Message);
    return true;
}

// A runner set in m_runDialog takes the place of the modal loop; its result is compared with
// QDialog::Accepted just like that of exec.
int ProxyListPage::runDialog(QDialog& dialog) {
    return m_runDialog ? m_runDialog(dialog) : dialog.exec();
}

// The entry is put into the store before the dialog opens, so it already exists while being
// edited, and any result but Accepted takes it out again.
void ProxyListPage::addProxy() {
    if (m_s.proxies->count() > kLastCountForAdding) return;
    ProxyPtr proxy = m_s.proxies->addNew(Proxy{});
    const bool automatic = m_s.settings->checkProxiesAutomatically.load() != 0;
    ProxyEditDialog dialog(*proxy, QStringLiteral("NEW"), true, automatic, this);
    if (runDialog(dialog) != QDialog::Accepted) {
        m_s.proxies->deleteEntry(proxy);
        return;
    }
    m_currentId = proxy->id;
    // Lists and selects the new proxy before its check starts; the second refresh redraws the page
    // once startCheck may have changed the state.
    refresh();
    if (automatic) startCheck({proxy});
    refresh();
}

// Edits only the first proxy of the selection, and not at all while a chain uses it. A new check
// follows only if the address changed and automatic checking is on, so other edits keep the last
// outcome.
void ProxyListPage::modifyProxy() {
    const std::vector<ProxyPtr> selected = selection();
    if (selected.empty()) return;
    const ProxyPtr proxy = selected.front();
    if (warnIfUsedByChains(*proxy, "PLEASE REMOVE IT FROM PROXY CHAIN(S), THEN TRY AGAIN.")) return;
    const bool automatic = m_s.settings->checkProxiesAutomatically.load() != 0;
    ProxyEditDialog dialog(*proxy, QString::number(proxy->id), false, automatic, this);
    if (runDialog(dialog) != QDialog::Accepted) return;
    m_currentId = proxy->id;
    refresh();
    if (dialog.addressChanged() && automatic) startCheck({proxy});
    refresh();
}

void ProxyListPage::duplicateProxies() {
    if (m_s.proxies->count() > kLastCountForAdding) return;
    const std::vector<ProxyPtr> selected = selection();
    if (selected.empty()) return;
    if (!ask(this, QStringLiteral("WARNING"), QString(),
             QStringLiteral("ARE YOU SURE YOU WANT TO DUPLICATE %1 PROXY(IES)?")
                 .arg(selected.size())))
        return;
    // Each pass overwrites m_currentId, so after copying three proxies only the id returned for
    // the third is selected.
    for (const ProxyPtr& proxy : selected) m_currentId = m_s.proxies->duplicate(*proxy);
    refresh();
}

// Proxies used by chains are reported one by one and kept; the others are deleted together. With
// 7, 8 and 9 selected in that order and 8 in a chain, there is one warning, 7 and 9 go, and
// m_currentId is 9. Its row is gone, so an idle refresh ends with no selection.
void ProxyListPage::deleteProxies() {
    const std::vector<ProxyPtr> selected = selection();
    if (selected.empty()) return;
    if (!ask(this, QStringLiteral("WARNING"), QString(),
             QStringLiteral("ARE YOU SURE YOU WANT TO DELETE %1 PROXY(IES)?").arg(selected.size())))
        return;
    std::vector<ProxyPtr> unused;
    for (const ProxyPtr& proxy : selected) {
        m_currentId = proxy->id;
        if (!warnIfUsedByChains(*proxy, "PLEASE DELETE IT FROM PROXY CHAIN(S), THEN TRY AGAIN."))
            unused.push_back(proxy);
    }
    // One pass over the store, however large the selection.
    m_s.proxies->deleteEntries(unused);
    refresh();
}

// Works on the whole store, not on the rows shown, so proxies hidden by the filter are deleted
// too. Those used by chains stay, each with its own warning, so the list may not end up empty.
void ProxyListPage::deleteAll() {
    if (m_s.proxies->count() == 0) return;
    if (!ask(this, QStringLiteral("WARNING"), QString(),
             QStringLiteral("ARE YOU SURE YOU WANT TO CLEAR PROXY LIST?")))
        return;
    std::vector<ProxyPtr> unused;
    for (const ProxyPtr& proxy : m_s.proxies->snapshot())
        if (!warnIfUsedByChains(*proxy, "PLEASE DELETE IT FROM PROXY CHAIN(S), THEN TRY AGAIN."))
            unused.push_back(proxy);
    m_s.proxies->deleteEntries(unused);
    refresh();
}

// ---- checks ----

void ProxyListPage::setCheckCaption(const QString& caption) {
    m_check->setText(caption);
}

checking::CheckPhase ProxyListPage::checkPhase() const {
    if (!m_showingCheck || !m_s.checkRun) return checking::CheckPhase::Idle;
    return m_s.checkRun->aborted() ? checking::CheckPhase::Aborting
                                   : checking::CheckPhase::Checking;
}

void ProxyListPage::checkOrAbort() {
    const checking::CheckPhase phase = checkPhase();
    if (phase == checking::CheckPhase::Idle) {
        const std::vector<ProxyPtr> selected = selection();
        if (!selected.empty()) m_currentId = selected.front()->id;
        startCheck(selected);
    } else {
        abortCheck();
    }
}

void ProxyListPage::startCheck(std::vector<ProxyPtr> list) {
    if (list.empty() || !m_s.checkRun || m_showingCheck) return;
    // Frozen before any thread runs: from now on the page reads only its own copies of
    // what the checker writes, until each proxy's finished report.
    m_model->rows().freeze(list);
    if (!m_s.checkRun->start(list)) {
        m_model->rows().thawAll();
        showCheckRefusal();
        return;
    }
    m_showingCheck = true;
    setCheckCaption(QStringLiteral("ABORT"));
    m_check->setEnabled(true);
    for (QPushButton* b : {m_add, m_modify, m_duplicate, m_export, m_setFilter, m_removeFilter})
        b->setEnabled(false);
    showProgress();
    m_summary->hide();
    m_progress->show();
}

void ProxyListPage::abortCheck() {
    // Also after an abort from elsewhere (the control API): the button follows.
    if (!m_showingCheck) return;
    setCheckCaption(QStringLiteral("ABORTING..."));
    m_check->setEnabled(false);
    m_s.checkRun->abort();
}

void ProxyListPage::checkListed(bool onlyUnknown) {
    refresh();
    if (m_showingCheck) return;
    std::vector<ProxyPtr> list;
    const auto& rows = m_model->rows();
    for (int i = 0; i < rows.count(); ++i) {
        const ProxyPtr& proxy = rows.row(i).proxy;
        if (!onlyUnknown || proxy->state.load() == kProxyUnknown) list.push_back(proxy);
    }
    startCheck(std::move(list));
}

void ProxyListPage::handleProxyCheck(const ui::ProxyCheckReport& report) {
    if (!report.proxy) return;
    auto& rows = m_model->rows();
    int row = -1;
    if (report.step == ui::ProxyCheckReport::Step::Finished)
        row = rows.thaw(report.proxy.get());
    else
        row = rows.markChecking(report.proxy.get());
    // A proxy without a row (filtered out or deleted meanwhile) is not shown.
    if (row >= 0) m_model->rowChanged(row);
    if (m_showingCheck) showProgress();
}

void ProxyListPage::showProgress() {
    if (!m_s.checkRun) return;
    const checking::CheckTally t = m_s.checkRun->tally();
    m_progress->setRange(0, int(std::max<size_t>(t.total, 1)));
    m_progress->setValue(int(t.checked));
    const QString text = QStringLiteral("CHECKED %1 OF %2, GOOD %3, BAD %4")
                             .arg(t.checked)
                             .arg(t.total)
                             .arg(t.good)
                             .arg(t.bad);
    m_progress->setFormat(text);
    // Assistive tools read the value as a number: the description carries the whole count.
    m_progress->setAccessibleDescription(text);
}

void ProxyListPage::checkEnded() {
    if (!m_showingCheck || !m_s.checkRun || m_s.checkRun->running()) return;
    m_showingCheck = false;
    setCheckCaption(QStringLiteral("CHECK"));
    m_model->rows().thawAll();
    m_progress->hide();
    m_summary->show();
    m_deleteAll->setEnabled(true);
    refresh();
    showCheckRefusal();
}

void ProxyListPage::showCheckRefusal() {
    const std::string why = m_s.checkRun ? m_s.checkRun->refusal() : std::string();
    if (!why.empty())
        showMessage(this, QStringLiteral("WARNING"), QString(), QString::fromLatin1(why.c_str()));
}

void ProxyListPage::handleMessage(const ui::Message& message) {
    std::visit(ui::Overloaded{
                   [&](const ui::ProxyListChanged&) { refreshKeepingSelection(); },
                   [&](const ui::InUseMarksChanged&) { m_model->allRowsChanged(); },
                   [&](const ui::ProxyCheckReport& report) { handleProxyCheck(report); },
                   [&](const ui::ProxyCheckThreadEnded&) { checkEnded(); },
                   [&](const ui::CheckProxies& m) {
                       if (m.proxies.empty()) {
                           checkListed(m.onlyUnknown);
                       } else {
                           refresh();
                           startCheck(m.proxies);
                       }
                   },
                   [&](const ui::AbortProxyCheck&) {
                       if (m_showingCheck) abortCheck();
                   },
                   [](const auto&) {},
               },
               message);
}

// Blocks until the check has stopped. The abort comes first, as waiting alone would last for the
// rest of the list. The page's state and buttons are not touched here.
void ProxyListPage::stopWorkAndWait() {
    if (m_s.checkRun && m_s.checkRun->running()) {
        m_s.checkRun->abort();
        m_s.checkRun->wait();
    }
}

}  // namespace orq::gui
