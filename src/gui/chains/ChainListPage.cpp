#include "gui/chains/ChainListPage.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMetaObject>
#include <QResizeEvent>
#include <algorithm>
#include <mutex>
#include <set>

#include "agent/TrafficSampler.h"
#include "checking/ChainCheckRun.h"
#include "checking/ChainChecker.h"
#include "core/ChainStore.h"
#include "core/ProxyStore.h"
#include "core/Settings.h"
#include "gui/chains/ChainEditorDialog.h"
#include "gui/chains/ColumnFit.h"
#include "gui/chains/ListColumns.h"
#include "gui/shell/ListControl.h"
#include "gui/shell/MessageBox.h"
#include "gui/shell/StoredValues.h"

namespace orq::gui {

using agent::kChainColumns;

namespace {

const ListColumn kColumns[kChainColumns] = {
    {"U", 25, Qt::AlignHCenter, "USE THIS PROXY CHAIN"},
    {"N", 30, Qt::AlignHCenter, "PROXY CHAIN NUMBER"},
    {"NAME", 80, Qt::AlignHCenter, "CHAIN NAME"},
    {"LOCATION", 200, Qt::AlignLeft, "PROXY LOCATION"},
    {"TYPE", 55, Qt::AlignHCenter, "PROXY CHAIN TYPE"},
    {"ANONYMITY", 95, Qt::AlignHCenter, "CHAIN ANONYMITY"},
    {"D", 25, Qt::AlignHCenter, "USE AS DEFAULT PROXY CHAIN"},
    {"PORT", 40, Qt::AlignHCenter, "CHAIN PORT"},
    {"TIME", 40, Qt::AlignHCenter, "CHAIN RESPONSE TIME"},
    {"STATE", 75, Qt::AlignHCenter, "PROXY CHAIN STATE"},
    {"TRAFFIC", 130, Qt::AlignHCenter, "BYTES PER SECOND RECEIVED / SENT NOW"},
};
const char* const kButtonTexts[6] = {"ADD", "MODIFY", "DELETE", "RUN", "CHECK", "CLEAR LIST"};

// A row of the list; the chain itself is the row's data.
class ChainItem : public QTreeWidgetItem {
public:
    explicit ChainItem(ChainPtr chain) : chain(std::move(chain)) {}
    ChainPtr chain;
};

ChainPtr chainOf(const QTreeWidgetItem* item) {
    const auto* row = dynamic_cast<const ChainItem*>(item);
    return row ? row->chain : nullptr;
}

}  // namespace

ChainListPage::ChainListPage(Settings& settings, ProxyStore& proxies, ChainStore& chains,
                             std::unique_ptr<checking::ChainChecker> checker,
                             const CountryTable* countries, UiNotifier& notifier, QWidget* parent)
    : Page(PageId::Chains, QSize(600, 300), parent),
      m_settings(settings),
      m_proxies(proxies),
      m_chains(chains),
      m_control(chains, proxies, settings),
      m_checker(std::move(checker)),
      m_runEditor([](ChainEditorDialog& d) { return d.exec(); }),
      m_filterEditor(proxyFilterEditor(countries, settings)) {
    if (m_checker)
        m_run = std::make_unique<checking::ChainCheckRun>(*m_checker, &m_chains, notifier);

    m_list = new ListControl(this);
    m_list->setAccessibleName(QStringLiteral("PROXY CHAINS"));
    m_list->setAccessibleDescription(QStringLiteral(
        "RETURN OR SPACE: DEFAULT PROXY CHAIN. CTRL+I: THE LAST CHECK'S HOP TIMES."));
    m_list->setSortingEnabled(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    setUpColumns(m_list, kColumns);
    m_list->header()->setSortIndicatorShown(false);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list->header(), &QHeaderView::sectionClicked, this, &ChainListPage::headerClicked);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &ChainListPage::updateButtons);
    connect(m_list, &QTreeWidget::itemChanged, this, &ChainListPage::itemChanged);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item, int column) {
                toggleDefault(m_list->indexOfTopLevelItem(item), column);
            });
    connect(m_list, &QWidget::customContextMenuRequested, this, &ChainListPage::showContextMenu);
    // Return or Space on a row does what the double click on its "D" cell does.
    m_list->installEventFilter(this);

    for (int i = 0; i < 6; ++i) {
        m_buttons[i] = new QPushButton(QString::fromLatin1(kButtonTexts[i]), this);
        m_buttons[i]->setAutoDefault(false);
    }
    connect(m_buttons[0], &QPushButton::clicked, this, &ChainListPage::addChain);
    connect(m_buttons[1], &QPushButton::clicked, this, &ChainListPage::modifyChain);
    connect(m_buttons[2], &QPushButton::clicked, this, &ChainListPage::deleteChains);
    connect(m_buttons[3], &QPushButton::clicked, this, &ChainListPage::runChains);
    connect(m_buttons[4], &QPushButton::clicked, this, &ChainListPage::checkOrAbort);
    connect(m_buttons[5], &QPushButton::clicked, this, &ChainListPage::clearList);
    m_trafficTimer.setInterval(1000);
    connect(&m_trafficTimer, &QTimer::timeout, this, &ChainListPage::showTraffic);
    refresh();
}

void ChainListPage::setTraffic(const agent::TrafficSampler* traffic) {
    m_traffic = traffic;
    showTraffic();
}

void ChainListPage::showTraffic() {
    const bool wasFilling = m_filling;
    m_filling = true;
    for (int row = 0; row < m_list->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = m_list->topLevelItem(row);
        const ChainPtr chain = chainOf(item);
        const agent::TrafficHistory* h =
            chain && m_traffic ? m_traffic->history(chain->id) : nullptr;
        // Never empty: the list leaves an empty last cell unpainted (no colour, no selection).
        QString text = QStringLiteral("-");
        if (h && chain->state.load() == kChainRunning) {
            const agent::TrafficRates now = h->current();
            text =
                latin1(agent::byteRateText(now.received) + " / " + agent::byteRateText(now.sent));
        }
        if (item->text(agent::kChainColTraffic) != text)
            item->setText(agent::kChainColTraffic, text);
    }
    m_filling = wasFilling;
}

void ChainListPage::showEvent(QShowEvent* event) {
    Page::showEvent(event);
    showTraffic();
    m_trafficTimer.start();
}

void ChainListPage::hideEvent(QHideEvent* event) {
    Page::hideEvent(event);
    m_trafficTimer.stop();
}

ChainListPage::~ChainListPage() {
    // The check thread reports on the page's chains: it ends first.
    m_run.reset();
}

bool ChainListPage::mayLeave() {
    return !m_run || !m_run->busy();
}

checking::CheckPhase ChainListPage::checkPhase() const {
    return m_run ? m_run->phase() : checking::CheckPhase::Idle;
}

void ChainListPage::handleMessage(const ui::Message& message) {
    if (std::holds_alternative<ui::ListenerStateChanged>(message)) refresh();
    if (const auto* progress = std::get_if<ui::ChainCheckProgress>(&message))
        showCheckProgress(*progress);
}

void ChainListPage::stopWorkAndWait() {
    if (m_run) m_run->abortAndWait();
}

void ChainListPage::resizeEvent(QResizeEvent* event) {
    Page::resizeEvent(event);
    const int w = width();
    const int h = height();
    for (int i = 0; i < 6; ++i) m_buttons[i]->setGeometry(i * 100, h - 25, 100, 25);
    m_list->setGeometry(0, 0, w, std::max(0, h - 25));
    update();
}

int ChainListPage::rowOf(const Chain& chain) const {
    for (int row = 0; row < m_list->topLevelItemCount(); ++row)
        if (chainOf(m_list->topLevelItem(row)).get() == &chain) return row;
    return -1;
}

ChainPtr ChainListPage::chainAt(int row) const {
    return chainOf(m_list->topLevelItem(row));
}

QString ChainListPage::hopText(const Chain& chain) const {
    return m_run ? latin1(m_run->hopText(chain)) : QString();
}

QString ChainListPage::checkText(const Chain& chain) const {
    QString text = hopText(chain);
    const checking::ChainHealthBook* book = m_checker ? m_checker->healthBook() : nullptr;
    if (const auto health = book ? book->find(chain) : std::nullopt) {
        if (!text.isEmpty()) text += QLatin1Char('\n');
        text += latin1(checking::healthText(*health));
    }
    return text;
}

void ChainListPage::showRow(QTreeWidgetItem* item, const Chain& chain, int number) {
    const bool wasFilling = m_filling;
    m_filling = true;
    // The use column shows its check box only.
    showRowTexts(item, agent::chainRowTexts(chain, number), kColumns, agent::kChainColUse);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(agent::kChainColUse, chain.inUseFlag.load() ? Qt::Checked : Qt::Unchecked);
    // Cells that show only a box or a letter get a name a screen reader can say.
    item->setData(agent::kChainColUse, Qt::AccessibleTextRole,
                  QStringLiteral("USE THIS PROXY CHAIN"));
    item->setData(agent::kChainColDefault, Qt::AccessibleTextRole,
                  chain.defaultFlag.load() ? QStringLiteral("DEFAULT PROXY CHAIN")
                                           : QStringLiteral("NOT DEFAULT"));
    paintRow(item, chain);
    m_filling = wasFilling;
}

void ChainListPage::paintRow(QTreeWidgetItem* item, const Chain& chain) {
    const bool wasFilling = m_filling;
    m_filling = true;
    QColor background = storedColour(m_settings.colour3.load());
    const bool weakDefault =
        chain.defaultFlag.load() != 0 &&
        (chain.anonymity.load() == kAnonUnknown || chain.anonymity.load() == kAnonTransparent);
    if (weakDefault) background = storedColour(m_settings.colour2.load());
    if (chain.state.load() == kChainRunning) background = storedColour(m_settings.colour1.load());
    const bool broken = m_control.looksBroken(chain);
    const QString hops = checkText(chain);
    for (int c = 0; c < kChainColumns; ++c) {
        item->setToolTip(c, hops);
        // The hop times reach assistive tools with every cell, not only in the tooltip.
        item->setData(c, Qt::AccessibleDescriptionRole, hops);
        if (c == agent::kChainColUse || c == agent::kChainColDefault) continue;
        item->setBackground(c, background);
        if (broken) {
            item->setForeground(c, storedColour(m_settings.colour4.load()));
        } else {
            item->setData(c, Qt::ForegroundRole, QVariant());
        }
    }
    m_filling = wasFilling;
}

void ChainListPage::fill() {
    m_filling = true;
    std::set<const Chain*> selected;
    for (const ChainPtr& c : m_selection) selected.insert(c.get());
    // The keyboard's place (row and cell) survives the refresh too.
    const ChainPtr current = chainOf(m_list->currentItem());
    const int currentColumn = std::max(0, m_list->currentColumn());
    m_list->clear();
    const std::vector<ChainPtr> chains = m_chains.snapshot();
    QList<QTreeWidgetItem*> items;
    QTreeWidgetItem* remembered = nullptr;
    for (size_t b = 0; b < chains.size(); ++b) {
        auto* item = new ChainItem(chains[b]);
        showRow(item, *chains[b], int(b) + 1);
        if (chains[b]->id == m_rememberedId) remembered = item;
        items << item;
    }
    m_list->addTopLevelItems(items);
    showTraffic();
    widenColumnsToFit(m_list);
    // A refresh keeps the user's selection; the remembered chain's row joins it.
    for (QTreeWidgetItem* item : items) {
        if (selected.count(chainOf(item).get())) item->setSelected(true);
        if (current && chainOf(item) == current)
            m_list->setCurrentItem(item, currentColumn, QItemSelectionModel::NoUpdate);
    }
    if (remembered) {
        remembered->setSelected(true);
        m_list->setCurrentItem(remembered, 1, QItemSelectionModel::NoUpdate);
        m_list->scrollToItem(remembered);
        m_rememberedId = -1;
    }
    m_filling = false;
    m_buttons[5]->setEnabled(!items.isEmpty() && checkPhase() == checking::CheckPhase::Idle);
}

void ChainListPage::sortRows(int direction) {
    const bool wasFilling = m_filling;
    m_filling = true;
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    QTreeWidgetItem* current = m_list->currentItem();
    std::vector<QTreeWidgetItem*> rows;
    while (m_list->topLevelItemCount() > 0) rows.push_back(m_list->takeTopLevelItem(0));
    const int column = m_sortColumn;
    std::stable_sort(rows.begin(), rows.end(), [&](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        return agent::compareChains(*chainOf(a), *chainOf(b), column, direction) < 0;
    });
    QList<QTreeWidgetItem*> items(rows.begin(), rows.end());
    m_list->addTopLevelItems(items);
    for (QTreeWidgetItem* item : selected) item->setSelected(true);
    if (current) m_list->setCurrentItem(current, 1, QItemSelectionModel::NoUpdate);
    m_filling = wasFilling;
}

void ChainListPage::headerClicked(int column) {
    m_sortColumn = column;
    sortRows(m_direction);
    m_direction = -m_direction;
}

void ChainListPage::refresh() {
    m_list->setUpdatesEnabled(false);
    fill();
    updateButtons();
    // The last header click's order, again.
    if (m_sortColumn != 0) sortRows(-m_direction);
    m_list->setUpdatesEnabled(true);
}

void ChainListPage::updateButtons() {
    if (m_filling || checkPhase() != checking::CheckPhase::Idle) return;
    m_selection.clear();
    for (int row = 0; row < m_list->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = m_list->topLevelItem(row);
        if (item->isSelected()) m_selection.push_back(chainOf(item));
    }
    const agent::ChainButtons b = agent::chainButtons(m_selection, m_chains.count());
    m_buttons[0]->setEnabled(b.add);
    m_buttons[1]->setEnabled(b.modify);
    m_buttons[2]->setEnabled(b.remove);
    m_buttons[3]->setEnabled(b.run);
    // Without a selection the caption stays as it was.
    if (!m_selection.empty()) m_buttons[3]->setText(latin1(b.runCaption));
    m_buttons[4]->setEnabled(b.check && m_run);
    m_buttons[5]->setEnabled(m_list->topLevelItemCount() > 0);
}

void ChainListPage::itemChanged(QTreeWidgetItem* item, int column) {
    if (m_filling || column != agent::kChainColUse) return;
    const ChainPtr chain = chainOf(item);
    if (!chain) return;
    const bool ticked = item->checkState(column) == Qt::Checked;
    // A default chain stays in use: its box cannot be unticked.
    if (m_control.setInUse(*chain, ticked) != ticked) {
        m_filling = true;
        item->setCheckState(column, Qt::Checked);
        m_filling = false;
    }
}

void ChainListPage::toggleDefault(int row, int column) {
    if (column != agent::kChainColDefault || m_list->selectedItems().isEmpty()) return;
    const ChainPtr chain = chainAt(row);
    if (!chain) return;
    const agent::DefaultToggle plan = m_control.planDefaultToggle(chain);
    if (!plan.question.empty() &&
        !ask(this, QStringLiteral("WARNING"), QString(), latin1(plan.question)))
        return;
    m_control.applyDefaultToggle(chain, plan);
    refresh();
    if (plan.kind != agent::DefaultToggle::Remove) offerStart(chain);
}

void ChainListPage::offerStart(const ChainPtr& chain) {
    if (!m_control.defaultWaitsForStart(*chain)) return;
    if (!ask(this, QStringLiteral("WARNING"), latin1(chain->name),
             QStringLiteral("THIS DEFAULT PROXY CHAIN IS STOPPED: UNTIL IT RUNS, ITS REQUESTS "
                            "DO NOT GO THROUGH IT. DO YOU WANT TO START IT NOW?")))
        return;
    m_rememberedId = m_control.run({chain});
    refresh();
}

bool ChainListPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QModelIndex current = m_list->currentIndex();
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // On the "U" cell Space ticks its box, as on any check box.
        const bool space = key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier &&
                           current.column() != agent::kChainColUse;
        if ((enter || space) && current.isValid()) {
            toggleDefault(current.row(), agent::kChainColDefault);
            return true;
        }
        // Ctrl+I: the hop times of the last check, which the mouse finds in the tooltip.
        if (key->key() == Qt::Key_I && key->modifiers() == Qt::ControlModifier &&
            current.isValid()) {
            if (const ChainPtr chain = chainAt(current.row())) {
                const QString hops = checkText(*chain);
                showMessage(this, QStringLiteral("CHECK RESULT"), latin1(chain->name),
                            hops.isEmpty() ? QStringLiteral("THIS PROXY CHAIN HAS NOT BEEN "
                                                            "CHECKED SINCE THE PROGRAM STARTED.")
                                           : hops);
            }
            return true;
        }
    }
    return Page::eventFilter(watched, event);
}

void ChainListPage::warnStop(const Chain& chain) {
    showMessage(this, QStringLiteral("WARNING"), latin1(chain.name),
                QStringLiteral("PLEASE STOP THE PROXY CHAIN AND TRY AGAIN."));
}

int ChainListPage::runEditor(const ChainPtr& chain, const QString& idText) {
    ChainEditorDialog editor(m_chains, m_proxies, m_settings, chain, idText, this);
    editor.setFilterEditor(m_filterEditor);
    return m_runEditor(editor);
}

void ChainListPage::addChain() {
    if (checkPhase() != checking::CheckPhase::Idle) return;
    const ChainPtr chain = m_control.addNewChain();
    if (runEditor(chain, QStringLiteral("NEW")) != QDialog::Accepted) {
        m_chains.deleteChain(chain);
        refresh();
        return;
    }
    m_rememberedId = chain->id;
    refresh();
    offerStart(chain);
    if (m_settings.checkChainsAutomatically.load()) startCheck({chain});
}

void ChainListPage::modifyChain() {
    if (m_selection.empty() || checkPhase() != checking::CheckPhase::Idle) return;
    const ChainPtr chain = m_selection.front();
    if (chain->state.load() != kChainStopped) {
        warnStop(*chain);
        return;
    }
    const bool wasDefault = chain->defaultFlag.load() != 0;
    if (runEditor(chain, QString::number(chain->id)) != QDialog::Accepted) return;
    m_rememberedId = chain->id;
    // The chain resolves its links again from what the editor stored.
    {
        std::lock_guard lock(chain->mutex);
        chain->resolvedLinks.clear();
    }
    refresh();
    if (!wasDefault) offerStart(chain);
    if (m_settings.checkChainsAutomatically.load()) startCheck({chain});
}

void ChainListPage::deleteChains() {
    if (m_selection.empty() || checkPhase() != checking::CheckPhase::Idle) return;
    const QString question = QStringLiteral("ARE YOU SURE YOU WANT TO DELETE %1 PROXY CHAIN(S)?")
                                 .arg(int(m_selection.size()));
    if (!ask(this, QStringLiteral("WARNING"), QString(), question)) return;
    const std::vector<ChainPtr> chosen = m_selection;
    m_list->setUpdatesEnabled(false);
    for (const ChainPtr& refused : m_control.deleteChains(chosen)) warnStop(*refused);
    m_list->setUpdatesEnabled(true);
    refresh();
}

void ChainListPage::clearList() {
    if (m_chains.count() == 0 || checkPhase() != checking::CheckPhase::Idle) return;
    if (!ask(this, QStringLiteral("WARNING"), QString(),
             QStringLiteral("ARE YOU SURE YOU WANT TO CLEAR PROXY CHAIN LIST?")))
        return;
    m_list->setUpdatesEnabled(false);
    for (const ChainPtr& refused : m_control.clearChains()) warnStop(*refused);
    m_list->setUpdatesEnabled(true);
    refresh();
}

void ChainListPage::runChains() {
    const int32_t id = m_control.run(m_selection);
    if (id != -1) m_rememberedId = id;
}

void ChainListPage::checkOrAbort() {
    if (!m_run) return;
    if (m_buttons[4]->text() == QLatin1String("CHECK")) {
        startCheck(m_selection);
        return;
    }
    if (m_run->phase() != checking::CheckPhase::Checking) return;
    m_buttons[4]->setText(QStringLiteral("ABORTING..."));
    m_buttons[4]->setEnabled(false);
    m_run->abort();
}

void ChainListPage::startCheck(std::vector<ChainPtr> chains) {
    if (!m_run || !m_run->start(std::move(chains))) return;
    m_buttons[4]->setText(QStringLiteral("ABORT"));
    m_buttons[4]->setEnabled(true);
    for (int i : {0, 1, 2, 5}) m_buttons[i]->setEnabled(false);
}

void ChainListPage::showCheckProgress(const ui::ChainCheckProgress& progress) {
    using Step = ui::ChainCheckProgress::Step;
    if (progress.step == Step::Started && progress.chain) {
        const int row = rowOf(*progress.chain);
        if (row >= 0)
            m_list->topLevelItem(row)->setText(agent::kChainColState,
                                               QStringLiteral("CHECKING..."));
        return;
    }
    if (progress.step == Step::Finished && progress.chain) {
        const Chain& chain = *progress.chain;
        // A chain deleted meanwhile has no row: nothing to show.
        const int row = rowOf(chain);
        if (row < 0) return;
        QTreeWidgetItem* item = m_list->topLevelItem(row);
        const auto texts = agent::chainRowTexts(chain, 0);
        for (int c : {agent::kChainColTime, agent::kChainColState, agent::kChainColAnonymity,
                      agent::kChainColLocation})
            item->setText(c, latin1(texts[c]));
        paintRow(item, chain);
        return;
    }
    if (progress.step != Step::Ended) return;
    m_buttons[4]->setText(QStringLiteral("CHECK"));
    m_buttons[5]->setEnabled(m_list->topLevelItemCount() > 0);
    updateButtons();
}

std::unique_ptr<QMenu> ChainListPage::contextMenu(const QPoint& pos) {
    auto menu = std::make_unique<QMenu>(this);
    const bool onRow = m_list->itemAt(pos) != nullptr;
    const agent::ChainMenu m = agent::chainMenu(onRow, checkPhase(), m_selection, m_chains.count());
    struct Item {
        const std::string& text;
        bool enabled;
        void (ChainListPage::*handler)();
    };
    const std::string add = "ADD", modify = "MODIFY", remove = "DELETE", clear = "CLEAR LIST";
    const Item items[6] = {{add, m.add, &ChainListPage::addChain},
                           {modify, m.modify, &ChainListPage::modifyChain},
                           {remove, m.remove, &ChainListPage::deleteChains},
                           {m.runText, m.run, &ChainListPage::runChains},
                           {m.checkText, m.check && m_run != nullptr, &ChainListPage::checkOrAbort},
                           {clear, m.clear, &ChainListPage::clearList}};
    for (const Item& item : items) {
        QAction* action = menu->addAction(latin1(item.text));
        action->setEnabled(item.enabled);
        connect(action, &QAction::triggered, this, item.handler);
    }
    return menu;
}

void ChainListPage::showContextMenu(const QPoint& pos) {
    std::unique_ptr<QMenu> menu = contextMenu(pos);
    activateWindow();
    menu->exec(m_list->viewport()->mapToGlobal(pos));
}

}  // namespace orq::gui
