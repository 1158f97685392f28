#include "gui/chains/RulesPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "agent/RuleChainCheck.h"
#include "core/ChainStore.h"
#include "core/Options.h"
#include "core/Protocols.h"
#include "core/Settings.h"
#include "gui/chains/RuleEditDialog.h"
#include "gui/shell/ListControl.h"
#include "gui/shell/MessageBox.h"
#include "gui/shell/StoredValues.h"
#include "routing/DomainListImport.h"
#include "routing/RouteChoice.h"
#include "routing/RuleBook.h"
#include "routing/TargetText.h"

namespace orq::gui {

namespace {
const char* const kButtonTexts[] = {"ADD",     "MODIFY",    "DELETE",
                                    "MOVE UP", "MOVE DOWN", "IMPORT LIST"};
const char* const kImportActions[] = {"BLOCK", "DIRECT", "DEFAULT"};
enum Column { kColNumber, kColKind, kColValue, kColAction, kColHits };
}  // namespace

RulesPage::RulesPage(routing::RuleBook& rules, ChainStore& chains, ProxyStore& proxies,
                     Settings& settings, MessageSink& messages, QWidget* parent)
    : Page(PageId::Rules, QSize(600, 300), parent),
      m_rules(rules),
      m_chains(chains),
      m_proxies(proxies),
      m_settings(settings),
      m_messages(messages),
      m_runEditor([](RuleEditDialog& d) { return d.exec(); }) {
    m_list = new ListControl(this);
    m_list->setAccessibleName(QStringLiteral("RULES"));
    m_list->setColumns({QStringLiteral("#"), QStringLiteral("KIND"), QStringLiteral("VALUE"),
                        QStringLiteral("ACTION"), QStringLiteral("HITS")},
                       {40, 130, 220, 140, 70});
    m_list->setRootIsDecorated(false);
    m_list->setSortingEnabled(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(kColValue, QHeaderView::Stretch);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &RulesPage::updateButtons);
    connect(m_list, &QTreeWidget::itemActivated, this, [this] { modifyRule(); });

    auto* buttons = new QHBoxLayout;
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        m_buttons[i] = new QPushButton(QString::fromLatin1(kButtonTexts[i]), this);
        m_buttons[i]->setAutoDefault(false);
        buttons->addWidget(m_buttons[i]);
    }
    buttons->addStretch();
    connect(m_buttons[0], &QPushButton::clicked, this, &RulesPage::addRule);
    connect(m_buttons[1], &QPushButton::clicked, this, &RulesPage::modifyRule);
    connect(m_buttons[2], &QPushButton::clicked, this, &RulesPage::deleteRules);
    connect(m_buttons[3], &QPushButton::clicked, this, [this] { moveRule(true); });
    connect(m_buttons[4], &QPushButton::clicked, this, [this] { moveRule(false); });
    connect(m_buttons[5], &QPushButton::clicked, this, &RulesPage::importList);

    auto* testLabel = new QLabel(QStringLiteral("&TEST TARGET"), this);
    m_testEdit = new QLineEdit(this);
    m_testEdit->setAccessibleName(QStringLiteral("TEST TARGET"));
    m_testEdit->setPlaceholderText(QStringLiteral("https://www.example.org/ or host:port"));
    testLabel->setBuddy(m_testEdit);
    m_testProtocol = new QComboBox(this);
    m_testProtocol->setAccessibleName(QStringLiteral("TEST CLIENT PROTOCOL"));
    for (const ProtocolInfo& p : protocols())
        m_testProtocol->addItem(QString::fromLatin1(p.name), int(p.bit));
    m_testResult = new QLabel(this);
    m_testResult->setAccessibleName(QStringLiteral("TEST RESULT"));
    m_testResult->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_testResult->setWordWrap(true);
    connect(m_testEdit, &QLineEdit::textChanged, this, &RulesPage::testTarget);
    connect(m_testProtocol, &QComboBox::currentIndexChanged, this, &RulesPage::testTarget);
    auto* test = new QHBoxLayout;
    test->addWidget(testLabel);
    test->addWidget(m_testEdit, 1);
    test->addWidget(m_testProtocol);

    m_resolveNames = new QCheckBox(QStringLiteral("RESOLVE NAMES FOR RULES"), this);
    m_resolveNames->setAccessibleName(QStringLiteral("RESOLVE NAMES FOR RULES"));
    m_resolveNames->setToolTip(
        QStringLiteral("Address and country rules also test the addresses of target names"));
    connect(m_resolveNames, &QCheckBox::toggled, this, [this](bool on) {
        if (m_settings.resolveNamesThroughChain.load()) return;
        m_settings.resolveNamesForRules = on ? 1 : 0;
        saveOptions(m_settings, m_messages);
    });

    m_problems = new QLabel(this);
    m_problems->setAccessibleName(QStringLiteral("LINES NOT READ"));
    m_problems->setWordWrap(true);
    m_problems->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_problems);
    layout->addLayout(buttons);
    layout->addLayout(test);
    layout->addWidget(m_resolveNames);
    layout->addWidget(m_testResult);
    setTabOrder(m_list, m_buttons[0]);
    for (size_t i = 1; i < m_buttons.size(); ++i) setTabOrder(m_buttons[i - 1], m_buttons[i]);
    setTabOrder(m_buttons.back(), m_testEdit);
    setTabOrder(m_testEdit, m_testProtocol);
    setTabOrder(m_testProtocol, m_resolveNames);
    refresh();
}

void RulesPage::handleMessage(const ui::Message& message) {
    if (!isVisible()) return;
    // A changed list is shown anew; otherwise only the hit counts move, and a block list of
    // thousands of rules is not refilled for every event of a busy agent.
    if (std::holds_alternative<ui::SettingsChanged>(message) || m_rules.current() != m_shown) {
        refresh();
    } else if (!m_hitsShown.isValid() || m_hitsShown.elapsed() >= 1000) {
        showHits();
    }
}

void RulesPage::showHits() {
    m_hitsShown.start();
    if (!m_shown) return;
    const int rows = std::min(m_list->topLevelItemCount(), int(m_shown->size()));
    for (int i = 0; i < rows; ++i) {
        const QString hits = QString::number(m_shown->hits(size_t(i)));
        QTreeWidgetItem* item = m_list->topLevelItem(i);
        if (item->text(kColHits) != hits) item->setText(kColHits, hits);
    }
}

void RulesPage::refresh() {
    const bool throughChain = m_settings.resolveNamesThroughChain.load() != 0;
    {
        const QSignalBlocker quiet(m_resolveNames);
        m_resolveNames->setChecked(!throughChain && m_settings.resolveNamesForRules.load());
    }
    m_resolveNames->setEnabled(!throughChain);
    const int current = currentRule();
    const auto set = m_rules.current();
    m_shown = set;
    m_hitsShown.start();
    m_list->clear();
    for (size_t i = 0; i < set->size(); ++i) {
        const routing::Rule& rule = set->rule(i);
        auto* item = new QTreeWidgetItem(m_list);
        item->setText(kColNumber, QString::number(i + 1));
        item->setText(kColKind, QString::fromLatin1(routing::kindInfo(rule.kind).label));
        item->setText(kColValue, latin1(rule.value));
        item->setText(kColAction, latin1(routing::actionText(rule.action)));
        item->setText(kColHits, QString::number(set->hits(i)));
        item->setTextAlignment(kColHits, Qt::AlignRight | Qt::AlignVCenter);
    }
    // Lines of the file that take no part in routing stay in it; the page says which.
    const std::vector<std::string> problems = m_rules.file().problems();
    QStringList lines;
    for (const std::string& p : problems) lines << latin1(p);
    m_problems->setText(lines.isEmpty() ? QString()
                                        : QStringLiteral("NOT READ FROM RULES.TXT: ") +
                                              lines.join(QStringLiteral("; ")));
    m_problems->setVisible(!lines.isEmpty());
    if (current >= 0 && current < m_list->topLevelItemCount())
        m_list->setCurrentItem(m_list->topLevelItem(current));
    updateButtons();
    testTarget();
}

int RulesPage::currentRule() const {
    QTreeWidgetItem* item = m_list->currentItem();
    return item && item->isSelected() ? m_list->indexOfTopLevelItem(item) : -1;
}

void RulesPage::updateButtons() {
    const int row = currentRule();
    const int count = m_list->topLevelItemCount();
    m_buttons[1]->setEnabled(row >= 0);
    m_buttons[2]->setEnabled(row >= 0);
    m_buttons[3]->setEnabled(row > 0);
    m_buttons[4]->setEnabled(row >= 0 && row + 1 < count);
}

std::vector<std::string> RulesPage::chainNames() const {
    std::vector<std::string> names;
    for (const ChainPtr& chain : m_chains.snapshot()) names.push_back(chain->name);
    return names;
}

void RulesPage::addRule() {
    RuleEditDialog dialog(
        chainNames(),
        [this](const routing::Rule& r) { return agent::ruleChainProblem(r, m_chains, m_proxies); },
        nullptr, this);
    if (m_runEditor(dialog) != QDialog::Accepted || !dialog.rule()) return;
    if (m_rules.append(*dialog.rule())) {
        refresh();
        m_list->setCurrentItem(m_list->topLevelItem(m_list->topLevelItemCount() - 1));
    }
}

void RulesPage::modifyRule() {
    const int row = currentRule();
    if (row < 0) return;
    const auto set = m_rules.current();
    if (size_t(row) >= set->size()) return;
    const routing::Rule editing = set->rule(size_t(row));
    RuleEditDialog dialog(
        chainNames(),
        [this](const routing::Rule& r) { return agent::ruleChainProblem(r, m_chains, m_proxies); },
        &editing, this);
    if (m_runEditor(dialog) != QDialog::Accepted || !dialog.rule()) return;
    if (m_rules.replace(size_t(row), *dialog.rule())) refresh();
}

void RulesPage::deleteRules() {
    const int row = currentRule();
    if (row < 0) return;
    if (!ask(this, QStringLiteral("QUESTION"), QStringLiteral("RULES"),
             QStringLiteral("DELETE THE SELECTED RULE?")))
        return;
    if (m_rules.remove(size_t(row))) refresh();
}

void RulesPage::moveRule(bool up) {
    const int row = currentRule();
    if (row < 0 || !m_rules.move(size_t(row), up)) return;
    refresh();
    m_list->setCurrentItem(m_list->topLevelItem(up ? row - 1 : row + 1));
}

void RulesPage::importList() {
    QString path, actionText;
    if (m_importChoice) {
        if (!m_importChoice(path, actionText)) return;
    } else {
        path = QFileDialog::getOpenFileName(this, QString(), QString(),
                                            QStringLiteral("Domain lists (*.txt *.list *.hosts "
                                                           "hosts);;All files (*)"));
        if (path.isEmpty()) return;
        QStringList actions;
        for (const char* a : kImportActions) actions << QString::fromLatin1(a);
        for (const std::string& name : chainNames())
            if (!actions.contains(QStringLiteral("CHAIN:") + latin1(name)))
                actions << QStringLiteral("CHAIN:") + latin1(name);
        bool ok = false;
        actionText = QInputDialog::getItem(this, QStringLiteral("IMPORT LIST"),
                                           QStringLiteral("ACTION OF THE NEW RULES"), actions, 0,
                                           false, &ok);
        if (!ok) return;
    }
    if (path.isEmpty()) return;
    std::string error;
    auto action = routing::parseAction(actionText.toStdString(), error);
    QFile file(path);
    if (!action || !file.open(QIODevice::ReadOnly)) {
        showMessage(this, QStringLiteral("ERROR"), QStringLiteral("IMPORT LIST"),
                    action ? QStringLiteral("THE FILE CANNOT BE READ.") : latin1(error));
        return;
    }
    const QByteArray bytes = file.readAll();
    routing::DomainListResult result =
        routing::readDomainList(std::string_view(bytes.constData(), size_t(bytes.size())), *action);
    if (action->kind == routing::ActionKind::Chain && !result.rules.empty()) {
        const std::string problem =
            agent::ruleChainProblem(result.rules.front(), m_chains, m_proxies);
        if (!problem.empty()) {
            showMessage(this, QStringLiteral("ERROR"), QStringLiteral("IMPORT LIST"),
                        latin1(problem));
            return;
        }
    }
    if (!result.rules.empty() && !m_rules.appendAll(result.rules)) return;
    QString text = QStringLiteral("ADDED: %1 RULES\nKNOWN: %2\nSKIPPED: %3 LINES")
                       .arg(result.rules.size())
                       .arg(result.duplicates)
                       .arg(result.skipped);
    if (result.skipped)
        text += QStringLiteral("\nFIRST SKIPPED LINE: ") + latin1(result.firstSkipped).left(120);
    showMessage(this, QStringLiteral("MESSAGE"), QStringLiteral("IMPORT LIST"), text);
    refresh();
}

void RulesPage::testTarget() {
    const QString typed = m_testEdit->text();
    if (typed.trimmed().isEmpty()) {
        m_testResult->clear();
        return;
    }
    const uint16_t bit = uint16_t(m_testProtocol->currentData().toInt());
    auto target = routing::parseTargetText(typed.toStdString(), bit);
    if (!target) {
        m_testResult->setText(QStringLiteral("NOT A URL OR HOST:PORT"));
        return;
    }
    uint8_t types = uint8_t(bit);
    const routing::RouteChoice choice =
        routing::chooseRoute(*m_rules.current(), *target, m_chains, types);
    m_testResult->setText(latin1(routing::describeRoute(choice)));
}

}  // namespace orq::gui
