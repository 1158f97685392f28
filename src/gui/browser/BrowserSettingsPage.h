#pragma once
// BROWSER SETTINGS: the browser identity the agent presents (User-Agent composed from a
// browser and an OS, the Referer, blocked applets and scripts) with APPLY and RESET, and below
// it the tabs that point the desktop's system proxy, Opera and Firefox at the agent. A thin
// view: the rules live in src/browser and in the agent's system proxy follower.

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <memory>

#include "browser/BrowserConfigurator.h"
#include "browser/BrowserIdentity.h"
#include "gui/shell/Page.h"

namespace orq {
class Settings;
class MessageSink;
}  // namespace orq
namespace orq::agent {
class SystemProxyFollower;
}

namespace orq::gui {

class BrowserTargetsPanel;

class BrowserSettingsPage : public Page {
    Q_OBJECT
public:
    // systemProxy: the agent's follower; without one (tests without an agent) the page keeps
    // its own over the desktops, with the data directory of the settings.
    BrowserSettingsPage(Settings& settings, agent::SystemProxyFollower* systemProxy,
                        browser::BrowserPaths paths = browser::BrowserPaths::fromEnvironment(),
                        QWidget* parent = nullptr);
    ~BrowserSettingsPage() override;

    bool dirty() const { return m_dirty; }
    QComboBox* referrerCombo() const { return m_referrer; }
    QCheckBox* changeIdentityBox() const { return m_changeIdentity; }
    QComboBox* browserCombo() const { return m_browser; }
    QComboBox* osCombo() const { return m_os; }
    QLineEdit* userAgentField() const { return m_userAgent; }
    QCheckBox* blockAppletsBox() const { return m_blockApplets; }
    QCheckBox* blockScriptsBox() const { return m_blockScripts; }
    QPushButton* applyButton() const { return m_apply; }
    QPushButton* resetButton() const { return m_reset; }
    BrowserTargetsPanel* targets() const { return m_targets; }

public slots:
    void apply();
    void reset();

private:
    browser::IdentityValues controlValues() const;
    void load();
    void markDirty();
    void setDirty(bool dirty);
    void showUserAgent();
    void enableIdentityCombos();

    Settings& m_settings;
    std::unique_ptr<MessageSink> m_ownMessages;
    std::unique_ptr<browser::SystemProxy> m_ownDesktops;
    std::unique_ptr<agent::SystemProxyFollower> m_ownFollower;
    // The values the page has no controls for (the custom User-Agent), kept as loaded.
    browser::IdentityValues m_loaded;
    bool m_dirty = false;
    bool m_loading = false;
    QComboBox* m_referrer = nullptr;
    QCheckBox* m_changeIdentity = nullptr;
    QComboBox* m_browser = nullptr;
    QComboBox* m_os = nullptr;
    QLineEdit* m_userAgent = nullptr;
    QCheckBox* m_blockApplets = nullptr;
    QCheckBox* m_blockScripts = nullptr;
    QPushButton* m_apply = nullptr;
    QPushButton* m_reset = nullptr;
    BrowserTargetsPanel* m_targets = nullptr;
};

}  // namespace orq::gui
