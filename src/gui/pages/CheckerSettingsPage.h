#pragma once
// Proxy checker settings: the checker script and its login, checker threads and time-out, the
// proxy types to test, automatic checking, and the proxy tunnel for checking and updating.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "agent/SettingsChange.h"
#include "gui/pages/SettingsPage.h"
#include "gui/shell/IpAddressEdit.h"

namespace orq::gui {

class MeasuredChecksGroup;

class AgentControl;
class NumberEdit;

// Host and port stored when the script URL cannot be split; the text of APPLY with a tunnel
// address that is not complete.
using agent::kInvalidTunnelAddress;
using agent::kPlaceholderCheckerHost;
using agent::kPlaceholderCheckerPort;

class CheckerSettingsPage : public SettingsPage {
    Q_OBJECT
public:
    CheckerSettingsPage(Settings& settings, AgentControl* agent, QWidget* parent = nullptr);

    QCheckBox* checkAutomatically() const { return m_checkAuto; }
    QCheckBox* deleteBad() const { return m_deleteBad; }
    QLineEdit* scriptUrl() const { return m_scriptUrl; }
    QCheckBox* basicAuth() const { return m_basicAuth; }
    QLineEdit* checkerLogin() const { return m_login; }
    QLineEdit* checkerPassword() const { return m_password; }
    NumberEdit* threadsEdit() const { return m_threads; }
    NumberEdit* checksAtOnceEdit() const { return m_checksAtOnce; }
    QLineEdit* judgesEdit() const { return m_judges; }
    NumberEdit* timeoutEdit() const { return m_timeout; }
    QCheckBox* typeBox(int i) const { return m_types[i]; }
    QCheckBox* useTunnel() const { return m_useTunnel; }
    IpAddressEdit* tunnelHost() const { return m_tunnelHost; }
    NumberEdit* tunnelPort() const { return m_tunnelPort; }
    // HTTPS, SOCKS4, SOCKS4A, SOCKS5, SOCKS5 WITH AUTH.
    QRadioButton* tunnelRadio(int i) const { return m_radios[i]; }
    QLineEdit* tunnelLogin() const { return m_tunnelLogin; }
    QLineEdit* tunnelPassword() const { return m_tunnelPassword; }
    MeasuredChecksGroup* measured() const { return m_measured; }

protected:
    void load() override;
    bool store() override;

private:
    void applyTunnelEnabling();
    void applyLoginEnabling();
    int selectedRadio() const;

    AgentControl* m_agent;
    QCheckBox* m_checkAuto;
    QCheckBox* m_deleteBad;
    QLineEdit* m_scriptUrl;
    QCheckBox* m_basicAuth;
    QLabel* m_loginLabel;
    QLineEdit* m_login;
    QLabel* m_passwordLabel;
    QLineEdit* m_password;
    NumberEdit* m_threads;
    NumberEdit* m_checksAtOnce;
    QLineEdit* m_judges;
    NumberEdit* m_timeout;
    QCheckBox* m_types[6];
    QCheckBox* m_useTunnel;
    QLabel* m_hostLabel;
    IpAddressEdit* m_tunnelHost;
    QLabel* m_portLabel;
    NumberEdit* m_tunnelPort;
    QRadioButton* m_radios[5];
    QLabel* m_tunnelLoginLabel;
    QLineEdit* m_tunnelLogin;
    QLabel* m_tunnelPasswordLabel;
    QLineEdit* m_tunnelPassword;
    MeasuredChecksGroup* m_measured;
    int m_radioBeforeClick = 0;

    // Fields without a visible control, carried through.
    bool m_useCheckerScript = true;
    std::string m_webProxyCheckerUrl;
};

}  // namespace orq::gui
