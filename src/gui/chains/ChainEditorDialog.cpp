#include "gui/chains/ChainEditorDialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/Protocols.h"
#include "core/Settings.h"
#include "gui/chains/AddFromListDialog.h"
#include "gui/chains/ListColumns.h"
#include "gui/shell/Latin1Field.h"
#include "gui/shell/ListControl.h"
#include "gui/shell/MessageBox.h"
#include "gui/shell/NumberEdit.h"
#include "gui/shell/StoredValues.h"

namespace orq::gui {

namespace {
const ListColumn kColumns[8] = {
    {"N", 25, Qt::AlignHCenter, "PROXY NUMBER"},
    {"PROXY IP", 120, Qt::AlignHCenter, "PROXY IP"},
    {"PORT", 50, Qt::AlignHCenter, "PROXY PORT"},
    {"STATE", 70, Qt::AlignHCenter, "PROXY STATE"},
    {"TYPE", 120, Qt::AlignHCenter, "PROXY TYPE"},
    {"ANONYMITY", 110, Qt::AlignHCenter, "PROXY ANONYMITY"},
    {"LOCATION", 170, Qt::AlignLeft, "PROXY LOCATION"},
    {"SPEED", 70, Qt::AlignHCenter, "PROXY SPEED"},
};

void warn(QWidget* parent, const std::string& text) {
    showMessage(parent, QStringLiteral("WARNING"), QString(), latin1(text));
}
}  // namespace

ChainEditorDialog::ChainEditorDialog(ChainStore& chains, ProxyStore& proxies,
                                     const Settings& settings, ChainPtr chain,
                                     const QString& idText, QWidget* parent)
    : QDialog(parent),
      m_chains(chains),
      m_proxies(proxies),
      m_settings(settings),
      m_session(chains, proxies, std::move(chain)),
      m_filterEditor(proxyFilterEditor(nullptr, settings)) {
    setWindowTitle(idText == QLatin1String("NEW") ? QStringLiteral("ADD NEW PROXY CHAIN")
                                                  : QStringLiteral("MODIFY PROXY CHAIN"));
    m_picker = [this](QWidget* owner, std::vector<ProxyPtr>& picked) {
        AddFromListDialog dialog(m_proxies, m_settings, m_filterEditor, owner);
        if (dialog.exec() != QDialog::Accepted) return false;
        picked = dialog.selectedProxies();
        return true;
    };

    m_default = new QCheckBox(QStringLiteral("DEFAULT PROXY CHAIN"), this);
    m_id = new QLineEdit(idText, this);
    m_id->setReadOnly(true);
    m_id->setFocusPolicy(Qt::NoFocus);  // shown, never typed into: no stop of the Tab key
    m_id->setAccessibleName(QStringLiteral("ID"));
    m_name = new QLineEdit(this);
    m_name->setAccessibleName(QStringLiteral("NAME"));
    acceptLatin1Only(m_name, QStringLiteral("NAME"));
    m_port = new NumberEdit(this);
    m_port->setAccessibleName(QStringLiteral("PORT"));
    m_port->setCorrection([](long long v) { return clampNumber(v, 1, 65535); });

    m_typeGroup = new QGroupBox(QStringLiteral("PROXY CHAIN TYPE"), this);
    auto* typeLayout = new QGridLayout(m_typeGroup);
    for (int i = 0; i < 6; ++i) {
        m_types[i] =
            new QRadioButton(QString::fromLatin1(protocols()[size_t(i)].label), m_typeGroup);
        typeLayout->addWidget(m_types[i], i / 3, i % 3);
    }

    m_linkGroup = new QGroupBox(QStringLiteral("PROXIES IN PROXY CHAIN"), this);
    m_list = new ListControl(m_linkGroup);
    m_list->setAccessibleName(QStringLiteral("PROXIES IN PROXY CHAIN"));
    m_list->setSortingEnabled(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->header()->setSectionsClickable(false);
    setUpColumns(m_list, kColumns);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this, &ChainEditorDialog::showLinkMenu);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &ChainEditorDialog::updateButtons);

    m_addProxy = new QPushButton(QStringLiteral("ADD PROXY"), this);
    m_addRandom = new QPushButton(QStringLiteral("ADD RANDOM PROXY"), this);
    m_modifyRandom = new QPushButton(QStringLiteral("MODIFY RANDOM PROXY"), this);
    m_moveUp = new QPushButton(QStringLiteral("MOVE UP"), this);
    m_moveDown = new QPushButton(QStringLiteral("MOVE DOWN"), this);
    m_delete = new QPushButton(QStringLiteral("DELETE"), this);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_cancel = new QPushButton(QStringLiteral("CANCEL"), this);
    m_ok->setDefault(true);
    connect(m_addProxy, &QPushButton::clicked, this, &ChainEditorDialog::addProxy);
    connect(m_addRandom, &QPushButton::clicked, this, &ChainEditorDialog::addRandomProxy);
    connect(m_modifyRandom, &QPushButton::clicked, this, &ChainEditorDialog::modifyRandomProxy);
    connect(m_moveUp, &QPushButton::clicked, this, &ChainEditorDialog::moveUp);
    connect(m_moveDown, &QPushButton::clicked, this, &ChainEditorDialog::moveDown);
    connect(m_delete, &QPushButton::clicked, this, &ChainEditorDialog::deleteLinks);
    connect(m_ok, &QPushButton::clicked, this, &ChainEditorDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &ChainEditorDialog::reject);

    auto* fieldsLayout = new QGridLayout;
    fieldsLayout->addWidget(new QLabel(QStringLiteral("ID"), this), 0, 0);
    fieldsLayout->addWidget(m_id, 0, 1);
    fieldsLayout->addWidget(new QLabel(QStringLiteral("NAME"), this), 1, 0);
    fieldsLayout->addWidget(m_name, 1, 1);
    fieldsLayout->addWidget(new QLabel(QStringLiteral("PORT"), this), 2, 0);
    fieldsLayout->addWidget(m_port, 2, 1);
    fieldsLayout->addWidget(m_default, 3, 1);
    auto* top = new QHBoxLayout;
    top->addLayout(fieldsLayout, 1);
    top->addWidget(m_typeGroup, 1);

    auto* linkButtons = new QVBoxLayout;
    for (QPushButton* b : {m_addProxy, m_addRandom, m_modifyRandom, m_moveUp, m_moveDown, m_delete})
        linkButtons->addWidget(b);
    linkButtons->addStretch(1);
    auto* linkLayout = new QHBoxLayout(m_linkGroup);
    linkLayout->addWidget(m_list, 1);
    linkLayout->addLayout(linkButtons);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(m_ok);
    bottom->addWidget(m_cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_linkGroup, 1);
    layout->addLayout(bottom);
    resize(1000, 480);

    QWidget* order[] = {m_name,         m_port,     m_default,  m_types[0], m_types[1], m_types[2],
                        m_types[3],     m_types[4], m_types[5], m_list,     m_addProxy, m_addRandom,
                        m_modifyRandom, m_moveUp,   m_moveDown, m_delete,   m_ok,       m_cancel};
    for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

    const ChainFields opened = m_session.openedFields();
    m_name->setText(latin1(opened.name));
    m_port->setNumber(opened.port);
    m_types[chainTypeIndex(opened.type)]->setChecked(true);
    m_default->setChecked(opened.isDefault);
    fill();
}

ChainEditorDialog::~ChainEditorDialog() {
    // A dialog that goes without OK or CANCEL leaves nothing half-done in the proxy list.
    if (!m_session.closed()) m_session.cancel();
}

void ChainEditorDialog::fill() {
    const int displayForm = int(m_settings.locationDisplayForm.load());
    const std::vector<ProxyPtr> links = m_session.rows();
    std::vector<std::vector<std::string>> rows;
    for (size_t i = 0; i < links.size(); ++i)
        rows.push_back(linkRowTexts(*links[i], int(i) + 1, displayForm));
    fillRows(m_list, rows, kColumns);
    updateButtons();
}

void ChainEditorDialog::updateButtons() {
    const bool any = !m_list->selectedItems().isEmpty();
    for (QPushButton* b : {m_delete, m_modifyRandom, m_moveUp, m_moveDown}) b->setEnabled(any);
}

std::vector<int> ChainEditorDialog::selectedRows() const {
    std::vector<int> rows;
    for (int row = 0; row < m_list->topLevelItemCount(); ++row)
        if (m_list->topLevelItem(row)->isSelected()) rows.push_back(row);
    return rows;
}

void ChainEditorDialog::addProxy() {
    std::vector<ProxyPtr> picked;
    if (!m_picker || !m_picker(this, picked)) return;
    for (const ProxyPtr& refused : m_session.addProxies(picked)) {
        (void)refused;
        warn(this, "YOU CANNOT ADD PROXY WITH UNKNOWN TYPE.");
    }
    fill();
}

void ChainEditorDialog::addRandomProxy() {
    ProxyFilter filter;
    filter.fasterThan = m_settings.fasterThanDefault.load();
    if (m_filterEditor && m_filterEditor(this, filter, FilterDialogMode::RandomLink))
        m_session.addRandom(filter);
    m_session.markModified();
    fill();
}

void ChainEditorDialog::modifyRandomProxy() {
    const std::vector<int> rows = selectedRows();
    if (rows.empty()) return;
    if (!m_session.isRandomRow(rows.front())) {
        warn(this, "YOU CAN MODIFY RANDOM PROXY ONLY.");
        return;
    }
    ProxyFilter filter = m_session.randomFilter(rows.front());
    if (m_filterEditor && m_filterEditor(this, filter, FilterDialogMode::Plain))
        m_session.setRandomFilter(rows.front(), filter);
    m_session.markModified();
    fill();
}

void ChainEditorDialog::deleteLinks() {
    m_session.removeRows(selectedRows());
    fill();
}

void ChainEditorDialog::moveUp() {
    const std::vector<int> rows = selectedRows();
    if (rows.empty()) return;
    m_session.moveUp(rows);
    fill();
}

void ChainEditorDialog::moveDown() {
    const std::vector<int> rows = selectedRows();
    if (rows.empty()) return;
    m_session.moveDown(rows);
    fill();
}

void ChainEditorDialog::showLinkMenu(const QPoint& pos) {
    QMenu menu(this);
    QAction* remove = menu.addAction(QStringLiteral("REMOVE"));
    QTreeWidgetItem* hit = m_list->itemAt(pos);
    remove->setEnabled(hit != nullptr);
    // The click selects the row under the pointer first, as a list does.
    if (hit && !hit->isSelected()) {
        m_list->clearSelection();
        hit->setSelected(true);
    }
    if (menu.exec(m_list->viewport()->mapToGlobal(pos)) == remove) deleteLinks();
}

ChainFields ChainEditorDialog::fields() {
    m_port->correct();
    ChainFields f;
    f.name = m_name->text().toLatin1().toStdString();
    f.port = static_cast<uint32_t>(m_port->number());
    int index = 0;
    for (int i = 0; i < 6; ++i)
        if (m_types[i]->isChecked()) index = i;
    f.type = chainTypeBit(index);
    f.isDefault = m_default->isChecked();
    return f;
}

void ChainEditorDialog::accept() {
    const ChainFields f = fields();
    const CompositionError error = m_session.check(f);
    if (error != CompositionError::None) {
        warn(this, compositionMessage(error, f.port));
        return;
    }
    if (f.isDefault) {
        if (ChainPtr other = m_session.otherDefault(f.type)) {
            const std::string question = "ARE YOU SURE YOU WANT TO CHANGE DEFAULT " +
                                         defaultQuestionTypeName(f.type) + " PROXY CHAIN?";
            if (!ask(this, QStringLiteral("WARNING"), QString(), latin1(question))) return;
            other->defaultFlag = 0;
        }
    }
    m_session.commit(f);
    QDialog::accept();
}

void ChainEditorDialog::reject() {
    m_session.cancel();
    QDialog::reject();
}

}  // namespace orq::gui
