#pragma once
// The lower half of the browser settings page: the SYSTEM PROXY, OPERA and FIREFOX tabs with
// the list of what each can point at the agent, SET PROXY SETTINGS, REMOVE PROXY SETTINGS,
// REFRESH, ADD, DELETE, the choice between a manual system proxy and "AUTOMATIC (PAC)", and the
// option that puts the system proxy back at exit. The work is
// done by the Qt-free browser configurator; this panel shows its lists and passes the rows.

#include <QWidget>
#include <functional>
#include <memory>

#include "browser/BrowserConfigurator.h"

class QCheckBox;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabBar;

namespace orq {
class MessageSink;
}
namespace orq::agent {
class SystemProxyFollower;
}

namespace orq::gui {

class BrowserTargetsPanel : public QWidget {
    Q_OBJECT
public:
    // port: the main listener's port at the moment of SET.
    BrowserTargetsPanel(browser::BrowserPaths paths, agent::SystemProxyFollower& systemProxy,
                        std::function<uint32_t()> port, QWidget* parent = nullptr);
    ~BrowserTargetsPanel() override;

    QTabBar* tabs() const { return m_tabs; }
    QListWidget* list() const { return m_list; }
    QPushButton* setButton() const { return m_set; }
    QPushButton* removeButton() const { return m_remove; }
    QPushButton* refreshButton() const { return m_refresh; }
    QPushButton* addButton() const { return m_add; }
    QPushButton* deleteButton() const { return m_delete; }
    QCheckBox* restoreOnExit() const { return m_restoreOnExit; }
    // How SET points the desktop at the agent; shown on the system proxy tab only.
    QWidget* modeChoice() const { return m_modeChoice; }
    QRadioButton* manualMode() const { return m_manualMode; }
    QRadioButton* pacMode() const { return m_pacMode; }
    browser::BrowserConfigurator& configurator() { return *m_configurator; }

    // ADD with a chosen file, as the file dialog would give it.
    void addFile(const QString& path);

private:
    void showTab(int tab);
    void showList();
    std::vector<int> selectedRows() const;
    void setOrRemove(bool set);
    void chooseMode(browser::ProxyMode mode);
    void add();
    void deleteSelected();

    std::unique_ptr<MessageSink> m_messages;
    std::unique_ptr<browser::QuestionSink> m_questions;
    std::unique_ptr<browser::BrowserConfigurator> m_configurator;
    agent::SystemProxyFollower& m_systemProxy;
    std::function<uint32_t()> m_port;
    browser::BrowserPaths m_paths;
    int m_tab = 0;
    QTabBar* m_tabs = nullptr;
    QListWidget* m_list = nullptr;
    QPushButton* m_set = nullptr;
    QPushButton* m_remove = nullptr;
    QPushButton* m_refresh = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_delete = nullptr;
    QCheckBox* m_restoreOnExit = nullptr;
    QWidget* m_modeChoice = nullptr;
    QRadioButton* m_manualMode = nullptr;
    QRadioButton* m_pacMode = nullptr;
};

}  // namespace orq::gui
