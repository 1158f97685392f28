#pragma once
// The RULES page: the ordered rule list with each rule's kind, value, action and hit count;
// ADD, MODIFY, DELETE, MOVE UP, MOVE DOWN; IMPORT LIST turns a domain list (hosts file,
// adblock domains, one name a line) into rules with one action; TEST TARGET shows which rule
// a typed URL or host:port meets and where it would go. Every edit goes through the rule book,
// which saves it at once.

#include <QElapsedTimer>
#include <QPushButton>
#include <array>
#include <functional>
#include <memory>

#include "gui/shell/Page.h"

class QLabel;
class QLineEdit;
class QComboBox;
class QCheckBox;

namespace orq {
class ChainStore;
class MessageSink;
class ProxyStore;
class Settings;
namespace routing {
class RuleBook;
class RuleSet;
}  // namespace routing
}  // namespace orq

namespace orq::gui {

class ListControl;
class RuleEditDialog;

class RulesPage : public Page {
    Q_OBJECT
public:
    RulesPage(routing::RuleBook& rules, ChainStore& chains, ProxyStore& proxies, Settings& settings,
              MessageSink& messages, QWidget* parent = nullptr);

    // How a dialog is run (modally unless a test says else); returns the dialog's result.
    void setEditorRunner(std::function<int(RuleEditDialog&)> runner) {
        m_runEditor = std::move(runner);
    }
    // The file and action IMPORT LIST asks for (a file dialog and a list unless a test says
    // else); an empty path ends the command.
    using ImportChoice = std::function<bool(QString& path, QString& action)>;
    void setImportChoice(ImportChoice choice) { m_importChoice = std::move(choice); }

    void addRule();
    void modifyRule();
    void deleteRules();
    void moveRule(bool up);
    void importList();
    void refresh();
    void testTarget();

    void handleMessage(const ui::Message& message) override;

    ListControl* list() const { return m_list; }
    QPushButton* button(int index) const { return m_buttons[size_t(index)]; }
    QLineEdit* testEdit() const { return m_testEdit; }
    QComboBox* testProtocol() const { return m_testProtocol; }
    QLabel* testResult() const { return m_testResult; }
    // The lines of the rule file that are not read, when there are any.
    QLabel* problems() const { return m_problems; }
    // "RESOLVE NAMES FOR RULES": off, and not to be ticked, while names go by name to the
    // chains' last proxies.
    QCheckBox* resolveNames() const { return m_resolveNames; }

private:
    int currentRule() const;
    std::vector<std::string> chainNames() const;
    void updateButtons();
    // The hit counts of the rows shown, read again.
    void showHits();

    routing::RuleBook& m_rules;
    ChainStore& m_chains;
    ProxyStore& m_proxies;
    Settings& m_settings;
    MessageSink& m_messages;
    QCheckBox* m_resolveNames = nullptr;
    // The set the rows show, and when their hit counts were last read.
    std::shared_ptr<const routing::RuleSet> m_shown;
    QElapsedTimer m_hitsShown;
    ListControl* m_list = nullptr;
    std::array<QPushButton*, 6> m_buttons{};
    QLineEdit* m_testEdit = nullptr;
    QComboBox* m_testProtocol = nullptr;
    QLabel* m_testResult = nullptr;
    QLabel* m_problems = nullptr;
    std::function<int(RuleEditDialog&)> m_runEditor;
    ImportChoice m_importChoice;
};

}  // namespace orq::gui
