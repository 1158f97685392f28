#include "GeneralSettingsPage.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "agent/SettingsChange.h"
#include "core/Protocols.h"
#include "core/Settings.h"
#include "core/SettingsTable.h"
#include "gui/shell/AgentControl.h"
#include "gui/shell/ControlLabel.h"
#include "gui/shell/MessageBox.h"
#include "gui/shell/NumberEdit.h"
#include "platform/Autostart.h"

namespace orq::gui {

namespace {
SettingU8& protocolField(Settings& s, int i) {
    return s.*protocols()[size_t(i)].serverSwitch;
}
}  // namespace

GeneralSettingsPage::GeneralSettingsPage(Settings& settings, AgentControl* agent,
                                         platform::Autostart* autostart, QWidget* parent)
    : SettingsPage(PageId::Settings, QSize(610, 250), settings, parent),
      m_agent(agent),
      m_autostart(autostart) {
    m_autorun = new QCheckBox(QStringLiteral("START ORVANDELQUISTRAM WHEN I START WINDOWS"), this);
    m_localOnly = new QCheckBox(QStringLiteral("ACCEPT LOCAL REQUESTS ONLY"), this);
    m_port = new NumberEdit(this);
    m_port->followSetting("listen_port", NumberEdit::Arrows::None);
    m_port->setFixedWidth(90);

    auto* group = new QGroupBox(QStringLiteral("RUN PROXY SERVERS"), this);
    auto* grid = new QGridLayout(group);
    for (int i = 0; i < 6; ++i) {
        m_protocols[i] =
            new QCheckBox(QString::fromLatin1(protocols()[size_t(i)].serverLabel), group);
        grid->addWidget(m_protocols[i], i % 3, i / 3);
        watch(m_protocols[i]);
    }

    auto* portRow = new QHBoxLayout;
    portRow->addWidget(labelFor(QStringLiteral("LISTEN PORT:"), m_port, this));
    portRow->addWidget(m_port);
    portRow->addStretch();

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_apply);
    buttons->addWidget(m_reset);
    buttons->addStretch();

    auto* layout = contentLayout();
    layout->addWidget(m_autorun);
    layout->addWidget(m_localOnly);
    layout->addLayout(portRow);
    layout->addWidget(group);
    layout->addLayout(buttons);
    layout->addStretch();

    watch(m_autorun);
    watch(m_localOnly);
    watch(m_port);
    finishSetup();
}

void GeneralSettingsPage::load() {
    m_autorun->setChecked(m_settings.startWithSystem != 0);
    m_localOnly->setChecked(m_settings.acceptLocalOnly != 0);
    m_port->setNumber(m_settings.listenPort);
    for (int i = 0; i < 6; ++i) m_protocols[i]->setChecked(protocolField(m_settings, i) != 0);
}

bool GeneralSettingsPage::store() {
    m_port->correct();
    const auto port = uint32_t(m_port->number());
    if (m_agent && m_agent->portUsedByChain(port)) {
        showMessage(window(), QStringLiteral("WARNING"), QString(),
                    QString::fromLatin1(agent::kPortUsedByChain));
        return false;
    }
    // The settings hold the port the listener was last given.
    if (port != m_settings.listenPort && m_agent) m_agent->changePort(port);
    m_settings.listenPort = port;
    m_settings.acceptLocalOnly = m_localOnly->isChecked() ? 1 : 0;
    const bool autorun = m_autorun->isChecked();
    const bool autorunChanged = autorun != (m_settings.startWithSystem != 0);
    m_settings.startWithSystem = autorun ? 1 : 0;
    for (int i = 0; i < 6; ++i) protocolField(m_settings, i) = m_protocols[i]->isChecked() ? 1 : 0;
    // A failed autostart write is silent, as the session offers no better place to report it.
    if (autorunChanged && m_autostart) m_autostart->set(autorun);
    return true;
}

}  // namespace orq::gui
