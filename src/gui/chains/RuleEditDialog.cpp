#include "gui/chains/RuleEditDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/shell/MessageBox.h"
#include "gui/shell/StoredValues.h"

namespace orq::gui {

namespace {
const char* const kFixedActions[] = {"DEFAULT", "DIRECT", "BLOCK"};
}

RuleEditDialog::RuleEditDialog(const std::vector<std::string>& chainNames, Check check,
                               const routing::Rule* editing, QWidget* parent)
    : QDialog(parent), m_check(std::move(check)) {
    setWindowTitle(editing ? QStringLiteral("MODIFY RULE") : QStringLiteral("ADD RULE"));

    m_kind = new QComboBox(this);
    for (const routing::RuleKindInfo& k : routing::ruleKinds())
        m_kind->addItem(QString::fromLatin1(k.label), int(k.kind));
    m_value = new QLineEdit(this);
    m_value->setMaxLength(253);
    m_action = new QComboBox(this);
    for (const char* a : kFixedActions) m_action->addItem(QString::fromLatin1(a));
    for (const std::string& name : chainNames) {
        const QString text = QStringLiteral("CHAIN:") + latin1(name);
        if (m_action->findText(text) < 0) m_action->addItem(text);
    }

    auto* form = new QFormLayout;
    auto addRow = [&](const char* text, QWidget* field) {
        auto* label = new QLabel(QString::fromLatin1(text), this);
        label->setBuddy(field);
        field->setAccessibleName(QString::fromLatin1(text).remove('&'));
        form->addRow(label, field);
    };
    addRow("&KIND", m_kind);
    addRow("&VALUE", m_value);
    addRow("&ACTION", m_action);

    auto* buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    QPushButton* cancel =
        buttons->addButton(QStringLiteral("CANCEL"), QDialogButtonBox::RejectRole);
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &RuleEditDialog::tryAccept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    if (editing) {
        m_kind->setCurrentIndex(m_kind->findData(int(editing->kind)));
        m_value->setText(QString::fromLatin1(editing->value.c_str()));
        const QString action = latin1(routing::actionText(editing->action));
        if (m_action->findText(action) < 0) m_action->addItem(action);
        m_action->setCurrentText(action);
    }
    connect(m_kind, &QComboBox::currentIndexChanged, this, &RuleEditDialog::kindChanged);
    kindChanged();
    setMinimumWidth(380);
}

void RuleEditDialog::kindChanged() {
    const auto kind = routing::RuleKind(m_kind->currentData().toInt());
    m_value->setEnabled(routing::kindInfo(kind).hasValue);
}

bool RuleEditDialog::tryAccept() {
    const auto kind = routing::RuleKind(m_kind->currentData().toInt());
    std::string error;
    auto action = routing::parseAction(m_action->currentText().toStdString(), error);
    std::optional<routing::Rule> rule;
    if (action) {
        const std::string value =
            routing::kindInfo(kind).hasValue ? m_value->text().toStdString() : std::string();
        rule = routing::makeRule(kind, value, *action, error);
    }
    if (rule && m_check) error = m_check(*rule);
    if (!rule || !error.empty()) {
        showMessage(this, QStringLiteral("ERROR"), windowTitle(), latin1(error));
        return false;
    }
    m_rule = std::move(rule);
    accept();
    return true;
}

}  // namespace orq::gui
