#pragma once
// ADD RULE / MODIFY RULE: a rule's kind, value and action. OK keeps the dialog open with a
// message when the rule cannot be read ("BAD DOMAIN NAME", ...) or names a chain that cannot
// take its requests.

#include <QDialog>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "routing/Rule.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace orq::gui {

class RuleEditDialog : public QDialog {
    Q_OBJECT
public:
    // Why a rule read from the fields cannot be kept (a chain it names cannot take its
    // requests); empty when it can.
    using Check = std::function<std::string(const routing::Rule&)>;
    // chainNames: the names an action may name, in store order; editing: the rule shown first.
    RuleEditDialog(const std::vector<std::string>& chainNames, Check check,
                   const routing::Rule* editing, QWidget* parent = nullptr);

    QComboBox* kindBox() const { return m_kind; }
    QLineEdit* valueEdit() const { return m_value; }
    QComboBox* actionBox() const { return m_action; }
    QPushButton* okButton() const { return m_ok; }

    // The rule as read when OK was accepted.
    const std::optional<routing::Rule>& rule() const { return m_rule; }
    // OK: reads the fields; true (and the dialog accepted) when they make a rule.
    bool tryAccept();

private:
    void kindChanged();

    Check m_check;
    QComboBox* m_kind = nullptr;
    QLineEdit* m_value = nullptr;
    QComboBox* m_action = nullptr;
    QPushButton* m_ok = nullptr;
    std::optional<routing::Rule> m_rule;
};

}  // namespace orq::gui
