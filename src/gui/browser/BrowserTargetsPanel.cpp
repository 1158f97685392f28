#include "BrowserTargetsPanel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QVBoxLayout>

#include "agent/SystemProxyFollower.h"
#include "browser/QuestionSink.h"
#include "core/MessageSink.h"
#include "gui/shell/MessageBox.h"

namespace orq::gui {

namespace {

// The configurator's messages and questions in the program's own boxes, over the page.
class PanelMessages : public MessageSink {
public:
    explicit PanelMessages(QWidget* parent) : m_parent(parent) {}
    void showMessage(const std::string& title, const std::string& text) override {
        orq::gui::showMessage(m_parent, QString::fromStdString(title), QString(),
                              QString::fromStdString(text), ProgramIcon::Message);
    }

private:
    QWidget* m_parent;
};

class PanelQuestions : public browser::QuestionSink {
public:
    explicit PanelQuestions(QWidget* parent) : m_parent(parent) {}
    bool ask(const std::string& title, const std::string& text) override {
        return orq::gui::ask(m_parent, QString::fromStdString(title), QString(),
                             QString::fromStdString(text), ProgramIcon::Question);
    }

private:
    QWidget* m_parent;
};

}  // namespace

BrowserTargetsPanel::BrowserTargetsPanel(browser::BrowserPaths paths,
                                         agent::SystemProxyFollower& systemProxy,
                                         std::function<uint32_t()> port, QWidget* parent)
    : QWidget(parent),
      m_messages(std::make_unique<PanelMessages>(this)),
      m_questions(std::make_unique<PanelQuestions>(this)),
      m_systemProxy(systemProxy),
      m_port(std::move(port)),
      m_paths(paths) {
    m_configurator = std::make_unique<browser::BrowserConfigurator>(std::move(paths), systemProxy,
                                                                    *m_messages, *m_questions);

    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("tabs845"));
    for (int tab = 0; tab < browser::kTabCount; ++tab)
        m_tabs->addTab(QString::fromLatin1(browser::browserTabInfo(tab).tabText));
    m_tabs->setExpanding(false);
    m_tabs->setAccessibleName(QStringLiteral("BROWSERS"));

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("list844"));
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setAccessibleName(QStringLiteral("PROXY SETTINGS TARGETS"));

    m_set = new QPushButton(QStringLiteral("SET PROXY SETTINGS"), this);
    m_remove = new QPushButton(QStringLiteral("REMOVE PROXY SETTINGS"), this);
    m_refresh = new QPushButton(QStringLiteral("REFRESH"), this);
    m_add = new QPushButton(QStringLiteral("ADD"), this);
    m_delete = new QPushButton(QStringLiteral("DELETE"), this);
    m_restoreOnExit = new QCheckBox(QStringLiteral("RESTORE SYSTEM PROXY ON EXIT"), this);
    m_restoreOnExit->setChecked(m_systemProxy.restoreOnExit());

    // The mode is kept as soon as it is picked, as the exit option is.
    m_modeChoice = new QWidget(this);
    m_modeChoice->setAccessibleName(QStringLiteral("SYSTEM PROXY MODE"));
    auto* modeLabel = new QLabel(QStringLiteral("SYSTEM PROXY MODE:"), m_modeChoice);
    m_manualMode = new QRadioButton(QStringLiteral("MANUAL"), m_modeChoice);
    m_manualMode->setAccessibleName(QStringLiteral("SYSTEM PROXY MODE: MANUAL"));
    m_pacMode = new QRadioButton(QStringLiteral("AUTOMATIC (PAC)"), m_modeChoice);
    m_pacMode->setAccessibleName(QStringLiteral("SYSTEM PROXY MODE: AUTOMATIC (PAC)"));
    auto* modes = new QButtonGroup(m_modeChoice);
    modes->addButton(m_manualMode);
    modes->addButton(m_pacMode);
    const browser::ProxyMode mode = m_systemProxy.proxyMode();
    (mode == browser::ProxyMode::Automatic ? m_pacMode : m_manualMode)->setChecked(true);
    m_configurator->setSystemProxyMode(mode);
    auto* modeRow = new QHBoxLayout(m_modeChoice);
    modeRow->setContentsMargins(0, 0, 0, 0);
    modeRow->addWidget(modeLabel);
    modeRow->addWidget(m_manualMode);
    modeRow->addWidget(m_pacMode);
    modeRow->addStretch();

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {m_set, m_remove, m_refresh, m_add, m_delete}) buttons->addWidget(b);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabs);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_modeChoice);
    layout->addLayout(buttons);
    layout->addWidget(m_restoreOnExit);

    connect(m_tabs, &QTabBar::currentChanged, this, &BrowserTargetsPanel::showTab);
    connect(m_set, &QPushButton::clicked, this, [this] { setOrRemove(true); });
    connect(m_remove, &QPushButton::clicked, this, [this] { setOrRemove(false); });
    connect(m_refresh, &QPushButton::clicked, this, [this] {
        m_configurator->refresh(m_tab);
        showList();
    });
    connect(m_add, &QPushButton::clicked, this, &BrowserTargetsPanel::add);
    connect(m_delete, &QPushButton::clicked, this, &BrowserTargetsPanel::deleteSelected);
    connect(m_manualMode, &QRadioButton::toggled, this, [this](bool on) {
        if (on) chooseMode(browser::ProxyMode::Manual);
    });
    connect(m_pacMode, &QRadioButton::toggled, this, [this](bool on) {
        if (on) chooseMode(browser::ProxyMode::Automatic);
    });
    connect(m_restoreOnExit, &QCheckBox::toggled, this, [this](bool on) {
        if (m_systemProxy.setRestoreOnExit(on)) return;
        m_messages->showMessage("ERROR", "THE OPTION COULD NOT BE SAVED.");
    });

    m_configurator->refreshAll();
    showTab(0);
}

BrowserTargetsPanel::~BrowserTargetsPanel() = default;

void BrowserTargetsPanel::showTab(int tab) {
    m_tab = tab;
    const bool files = tab == browser::kTabOpera || tab == browser::kTabFirefox;
    m_add->setEnabled(files);
    m_delete->setEnabled(files);
    m_restoreOnExit->setVisible(tab == browser::kTabSystemProxy);
    m_modeChoice->setVisible(tab == browser::kTabSystemProxy);
    showList();
}

void BrowserTargetsPanel::showList() {
    m_list->clear();
    for (const std::string& entry : m_configurator->list(m_tab))
        m_list->addItem(QString::fromStdString(entry));
}

std::vector<int> BrowserTargetsPanel::selectedRows() const {
    std::vector<int> rows;
    for (QListWidgetItem* item : m_list->selectedItems()) rows.push_back(m_list->row(item));
    return rows;
}

void BrowserTargetsPanel::setOrRemove(bool set) {
    const std::vector<int> rows = selectedRows();
    if (set)
        m_configurator->setProxySettings(m_tab, rows, m_port());
    else
        m_configurator->removeProxySettings(m_tab, rows);
}

void BrowserTargetsPanel::chooseMode(browser::ProxyMode mode) {
    m_configurator->setSystemProxyMode(mode);
    if (!m_systemProxy.setProxyMode(mode))
        m_messages->showMessage("ERROR", "THE OPTION COULD NOT BE SAVED.");
}

void BrowserTargetsPanel::add() {
    if (m_tab != browser::kTabOpera && m_tab != browser::kTabFirefox) return;
    const browser::BrowserTabInfo& info = browser::browserTabInfo(m_tab);
    const QString filter = QStringLiteral("%1 (%2)").arg(
        QString::fromLatin1(info.fileFilterName), QString::fromLatin1(info.fileFilterPatterns));
    const QString path =
        QFileDialog::getOpenFileName(this, QString(), QString::fromStdString(m_paths.home), filter);
    if (!path.isEmpty()) addFile(path);
}

void BrowserTargetsPanel::addFile(const QString& path) {
    m_configurator->addFile(m_tab, path.toStdString());
    showList();
}

void BrowserTargetsPanel::deleteSelected() {
    m_configurator->deleteRows(m_tab, selectedRows());
    showList();
}

}  // namespace orq::gui
