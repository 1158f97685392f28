#include "CheckerSettingsPage.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "agent/SettingsChange.h"
#include "core/Options.h"
#include "core/Protocols.h"
#include "core/Settings.h"
#include "core/SettingsTable.h"
#include "gui/pages/MeasuredChecksGroup.h"
#include "gui/shell/AgentControl.h"
#include "gui/shell/ControlLabel.h"
#include "gui/shell/GuiMessageSink.h"
#include "gui/shell/IpAddressEdit.h"
#include "gui/shell/MessageBox.h"
#include "gui/shell/NumberEdit.h"

namespace orq::gui {

namespace {
SettingU8& typeField(Settings& s, int i) {
    return s.*protocols()[size_t(i)].checkFlag;
}

// The tunnel's radio buttons: the protocols that can pass a connection on, in table order.
const ProtocolInfo& tunnelProtocol(int i) {
    for (const ProtocolInfo& p : protocols())
        if (p.handshake != Handshake::None && i-- == 0) return p;
    return protocols().back();
}

QString latin(const std::string& s) {
    return QString::fromLatin1(s.c_str(), qsizetype(s.size()));
}
std::string latin(const QString& s) {
    return s.toLatin1().toStdString();
}
}  // namespace

CheckerSettingsPage::CheckerSettingsPage(Settings& settings, AgentControl* agent, QWidget* parent)
    : SettingsPage(PageId::CheckerSettings, QSize(600, 420), settings, parent), m_agent(agent) {
    m_checkAuto = new QCheckBox(QStringLiteral("CHECK PROXIES AUTOMATICALLY"), this);
    m_deleteBad = new QCheckBox(QStringLiteral("DELETE BAD PROXIES AUTOMATICALLY"), this);
    m_scriptUrl = new QLineEdit(this);
    m_basicAuth = new QCheckBox(QStringLiteral("BASIC AUTHENTICATION"), this);
    m_login = new QLineEdit(this);
    m_password = new QLineEdit(this);
    m_password->setEchoMode(QLineEdit::Password);
    m_threads = new NumberEdit(this);
    m_threads->followSetting("checker_threads");
    m_timeout = new NumberEdit(this);
    // The arrows stop at 99; a typed 100 stays.
    m_timeout->followSetting("check_timeout", NumberEdit::Arrows::None);
    m_timeout->setSpinRange(1, 99);
    m_threads->setFixedWidth(60);
    m_timeout->setFixedWidth(60);
    // Beyond the stored thread number: how many proxies are checked at once (options.ini).
    m_checksAtOnce = new NumberEdit(this);
    m_checksAtOnce->followSetting("checks_at_once");
    m_checksAtOnce->setFixedWidth(60);
    m_judges = new QLineEdit(this);
    m_judges->setToolTip(
        QStringLiteral("ECHO PAGES USED IN TURN WITH THE SCRIPT, SEPARATED BY SPACES "
                       "(FOR EXAMPLE http://HOST/get OF AN HTTPBIN SERVER)"));

    auto* checker = new QGridLayout;
    checker->addWidget(labelFor(QStringLiteral("PROXY CHECKER SCRIPT URL"), m_scriptUrl, this), 0,
                       0);
    checker->addWidget(m_scriptUrl, 0, 1, 1, 4);
    checker->addWidget(m_basicAuth, 1, 0);
    m_loginLabel = new QLabel(QStringLiteral("LOGIN"), this);
    m_passwordLabel = new QLabel(QStringLiteral("PASSWORD"), this);
    tieLabel(m_loginLabel, m_login);
    tieLabel(m_passwordLabel, m_password);
    checker->addWidget(m_loginLabel, 1, 1);
    checker->addWidget(m_login, 1, 2);
    checker->addWidget(m_passwordLabel, 1, 3);
    checker->addWidget(m_password, 1, 4);
    checker->addWidget(labelFor(QStringLiteral("JUDGES"), m_judges, this), 2, 0);
    checker->addWidget(m_judges, 2, 1, 1, 4);
    checker->addWidget(labelFor(QStringLiteral("CHECKS AT ONCE"), m_checksAtOnce, this), 3, 0);
    checker->addWidget(m_checksAtOnce, 3, 1);

    auto* numbers = new QHBoxLayout;
    numbers->addWidget(labelFor(QStringLiteral("CHECK THREADS NUMBER"), m_threads, this));
    numbers->addWidget(m_threads);
    numbers->addSpacing(20);
    numbers->addWidget(labelFor(QStringLiteral("PROXY CHECKING TIMEOUT"), m_timeout, this));
    numbers->addWidget(m_timeout);
    numbers->addWidget(new QLabel(QStringLiteral("SECONDS"), this));
    numbers->addStretch();

    auto* typeGroup = new QGroupBox(QStringLiteral("CHECK PROXY TYPE"), this);
    auto* typeRow = new QHBoxLayout(typeGroup);
    for (int i = 0; i < 6; ++i) {
        m_types[i] = new QCheckBox(QString::fromLatin1(protocols()[size_t(i)].label), typeGroup);
        typeRow->addWidget(m_types[i]);
        watch(m_types[i]);
    }
    typeRow->addStretch();

    auto* tunnelGroup = new QGroupBox(QStringLiteral("PROXY TUNNEL SETTINGS"), this);
    m_useTunnel =
        new QCheckBox(QStringLiteral("USE PROXY TUNNEL FOR CHECKING AND UPDATING"), tunnelGroup);
    m_hostLabel = new QLabel(QStringLiteral("IP"), tunnelGroup);
    m_tunnelHost = new IpAddressEdit(tunnelGroup);
    m_tunnelHost->setAccessibleName(QStringLiteral("IP"));
    m_tunnelHost->setFixedWidth(130);
    m_portLabel = new QLabel(QStringLiteral("PORT"), tunnelGroup);
    m_tunnelPort = new NumberEdit(tunnelGroup);
    m_tunnelPort->followSetting("tunnel_port", NumberEdit::Arrows::None);
    m_tunnelPort->setFixedWidth(80);
    auto* radios = new QHBoxLayout;
    for (int i = 0; i < 5; ++i) {
        m_radios[i] = new QRadioButton(QString::fromLatin1(tunnelProtocol(i).label), tunnelGroup);
        radios->addWidget(m_radios[i]);
        connect(m_radios[i], &QRadioButton::pressed, this,
                [this] { m_radioBeforeClick = selectedRadio(); });
        connect(m_radios[i], &QRadioButton::clicked, this, [this] {
            if (selectedRadio() != m_radioBeforeClick) markDirty();
            applyTunnelEnabling();
        });
    }
    radios->addStretch();
    m_radios[0]->setChecked(true);
    m_tunnelLoginLabel = new QLabel(QStringLiteral("LOGIN"), tunnelGroup);
    m_tunnelLogin = new QLineEdit(tunnelGroup);
    m_tunnelPasswordLabel = new QLabel(QStringLiteral("PASSWORD"), tunnelGroup);
    m_tunnelPassword = new QLineEdit(tunnelGroup);
    m_tunnelPassword->setEchoMode(QLineEdit::Password);

    // The group's title is no name for its fields.
    m_tunnelPort->setAccessibleName(QStringLiteral("TUNNEL PORT"));
    m_tunnelLogin->setAccessibleName(QStringLiteral("TUNNEL LOGIN"));
    m_tunnelPassword->setAccessibleName(QStringLiteral("TUNNEL PASSWORD"));
    tieLabel(m_hostLabel, m_tunnelHost);
    tieLabel(m_portLabel, m_tunnelPort);
    tieLabel(m_tunnelLoginLabel, m_tunnelLogin);
    tieLabel(m_tunnelPasswordLabel, m_tunnelPassword);
    auto* tunnel = new QGridLayout(tunnelGroup);
    tunnel->addWidget(m_useTunnel, 0, 0, 1, 4);
    tunnel->addWidget(m_hostLabel, 1, 0);
    tunnel->addWidget(m_tunnelHost, 1, 1);
    tunnel->addWidget(m_portLabel, 1, 2);
    tunnel->addWidget(m_tunnelPort, 1, 3);
    tunnel->addLayout(radios, 2, 0, 1, 4);
    tunnel->addWidget(m_tunnelLoginLabel, 3, 0);
    tunnel->addWidget(m_tunnelLogin, 3, 1);
    tunnel->addWidget(m_tunnelPasswordLabel, 3, 2);
    tunnel->addWidget(m_tunnelPassword, 3, 3);
    tunnel->setColumnStretch(4, 1);

    m_measured = new MeasuredChecksGroup(this);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_apply);
    buttons->addWidget(m_reset);
    buttons->addStretch();

    auto* layout = contentLayout();
    layout->addWidget(m_checkAuto);
    layout->addWidget(m_deleteBad);
    layout->addLayout(checker);
    layout->addLayout(numbers);
    layout->addWidget(typeGroup);
    layout->addWidget(tunnelGroup);
    layout->addWidget(m_measured);
    layout->addLayout(buttons);
    layout->addStretch();

    watch(m_checkAuto);
    watch(m_deleteBad);
    watch(m_scriptUrl);
    watch(m_login);
    watch(m_password);
    watch(m_threads);
    watch(m_timeout);
    watch(m_checksAtOnce);
    watch(m_judges);
    watch(m_tunnelHost);
    watch(m_tunnelPort);
    watch(m_tunnelLogin);
    watch(m_tunnelPassword);
    for (QLineEdit* edit : {m_measured->speedUrl(), m_measured->siteUrl(), m_measured->siteText()})
        watch(edit);
    for (NumberEdit* edit :
         {m_measured->speedKiB(), m_measured->speedSeconds(), m_measured->badInARow()})
        watch(edit);
    watch(m_measured->history());
    connect(m_basicAuth, &QCheckBox::clicked, this, [this] {
        applyLoginEnabling();
        markDirty();
    });
    connect(m_useTunnel, &QCheckBox::clicked, this, [this] {
        applyTunnelEnabling();
        markDirty();
    });
    finishSetup();
}

int CheckerSettingsPage::selectedRadio() const {
    for (int i = 0; i < 5; ++i)
        if (m_radios[i]->isChecked()) return i;
    return 0;
}

void CheckerSettingsPage::applyTunnelEnabling() {
    const bool on = m_useTunnel->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(m_hostLabel), static_cast<QWidget*>(m_tunnelHost),
                       static_cast<QWidget*>(m_portLabel), static_cast<QWidget*>(m_tunnelPort)})
        w->setEnabled(on);
    for (QRadioButton* r : m_radios) r->setEnabled(on);
    const bool credentials = on && m_radios[4]->isChecked();
    for (QWidget* w :
         {static_cast<QWidget*>(m_tunnelLoginLabel), static_cast<QWidget*>(m_tunnelLogin),
          static_cast<QWidget*>(m_tunnelPasswordLabel), static_cast<QWidget*>(m_tunnelPassword)})
        w->setEnabled(credentials);
}

void CheckerSettingsPage::load() {
    const Settings& s = m_settings;
    m_checkAuto->setChecked(s.checkProxiesAutomatically != 0);
    m_deleteBad->setChecked(s.deleteBadProxiesAutomatically != 0);
    m_scriptUrl->setText(latin(s.checkerScriptUrl.get()));
    m_basicAuth->setChecked(s.checkerAuthentication != 0);
    m_login->setText(latin(s.checkerLogin.get()));
    m_password->setText(latin(s.checkerPassword.get()));
    m_threads->setNumber(correctLoadedSetting(*lookUpSetting("checker_threads"), s.checkerThreads));
    m_timeout->setNumber(s.checkTimeout);
    m_checksAtOnce->setNumber(s.checksAtOnce);
    m_judges->setText(latin(s.checkerJudges.get()));
    for (int i = 0; i < 6; ++i) m_types[i]->setChecked(typeField(m_settings, i) != 0);
    m_useTunnel->setChecked(s.useProxyTunnel != 0);
    m_tunnelHost->setAddress(latin(s.tunnelHost.get()));
    m_tunnelPort->setNumber(s.tunnelPort);
    for (int i = 0; i < 5; ++i)
        if (s.tunnelType == tunnelProtocol(i).bit) m_radios[i]->setChecked(true);
    m_tunnelLogin->setText(latin(s.tunnelLogin.get()));
    m_tunnelPassword->setText(latin(s.tunnelPassword.get()));
    m_useCheckerScript = s.useCheckerScript != 0 || s.reservedByte3 != 0;
    m_webProxyCheckerUrl = s.webProxyCheckerUrl.get();
    m_measured->load(s);
    applyLoginEnabling();
    applyTunnelEnabling();
}

void CheckerSettingsPage::applyLoginEnabling() {
    const bool on = m_basicAuth->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(m_loginLabel), static_cast<QWidget*>(m_login),
                       static_cast<QWidget*>(m_passwordLabel), static_cast<QWidget*>(m_password)})
        w->setEnabled(on);
}

bool CheckerSettingsPage::store() {
    m_threads->correct();
    m_timeout->correct();
    m_checksAtOnce->correct();
    m_tunnelPort->correct();
    // A half-typed address would otherwise be stored as 0.0.0.0 without a word.
    if (!m_tunnelHost->hasValidAddress()) {
        showMessage(window(), QStringLiteral("WARNING"), QString(),
                    QString::fromLatin1(kInvalidTunnelAddress));
        return false;
    }
    const std::string url = latin(m_scriptUrl->text());
    if (m_useCheckerScript && (url.empty() || url == "http://")) {
        // Only a warning: the rest of the page is still applied.
        showMessage(window(), QStringLiteral("WARNING"), QString(),
                    QStringLiteral("SCRIPT URL FIELD IS EMPTY."));
    }
    Settings& s = m_settings;
    s.useProxyTunnel = m_useTunnel->isChecked() ? 1 : 0;
    s.tunnelHost = latin(m_tunnelHost->address());
    s.tunnelPort = uint32_t(m_tunnelPort->number());
    s.useCheckerScript = m_useCheckerScript ? 1 : 0;
    s.checkerScriptUrl = url;
    s.webProxyCheckerUrl = m_webProxyCheckerUrl;
    s.checkerAuthentication = m_basicAuth->isChecked() ? 1 : 0;
    s.checkerLogin = latin(m_login->text());
    s.checkerPassword = latin(m_password->text());
    agent::deriveCheckerAddress(s);
    s.tunnelType = uint8_t(tunnelProtocol(selectedRadio()).bit);
    s.tunnelLogin = latin(m_tunnelLogin->text());
    s.tunnelPassword = latin(m_tunnelPassword->text());
    s.checkerThreads = uint32_t(m_threads->number());
    s.checkTimeout = uint32_t(m_timeout->number());
    for (int i = 0; i < 6; ++i) typeField(m_settings, i) = m_types[i]->isChecked() ? 1 : 0;
    s.checkProxiesAutomatically = m_checkAuto->isChecked() ? 1 : 0;
    s.deleteBadProxiesAutomatically = m_deleteBad->isChecked() ? 1 : 0;
    const uint32_t atOnce = uint32_t(m_checksAtOnce->number());
    const std::string judges = latin(m_judges->text().simplified());
    const bool measuredChanged = m_measured->store(s);
    if (atOnce != s.checksAtOnce || judges != s.checkerJudges.get() || measuredChanged) {
        s.checksAtOnce = atOnce;
        s.checkerJudges = judges;
        // settings.dat has no room for them: options.ini is written now.
        GuiMessageSink sink(window());
        saveOptions(s, sink);
    }
    // The tunnel host may have changed, and with it the tunnel address the agent uses.
    if (m_agent) m_agent->refreshLocalAddresses();
    return true;
}

}  // namespace orq::gui
