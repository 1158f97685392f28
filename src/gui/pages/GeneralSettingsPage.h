#pragma once
// General settings: start with the session, local requests only, the listen port and the
// client protocols the main listener serves.

#include <QCheckBox>

#include "gui/pages/SettingsPage.h"

namespace orq::platform {
class Autostart;
}

namespace orq::gui {

class AgentControl;
class NumberEdit;

class GeneralSettingsPage : public SettingsPage {
    Q_OBJECT
public:
    GeneralSettingsPage(Settings& settings, AgentControl* agent, platform::Autostart* autostart,
                        QWidget* parent = nullptr);

    QCheckBox* startWithSystem() const { return m_autorun; }
    QCheckBox* acceptLocalOnly() const { return m_localOnly; }
    NumberEdit* portEdit() const { return m_port; }
    // HTTP, HTTPS, SOCKS4, SOCKS4A, SOCKS5, SOCKS5 WITH AUTH.
    QCheckBox* protocolBox(int i) const { return m_protocols[i]; }

protected:
    void load() override;
    bool store() override;

private:
    AgentControl* m_agent;
    platform::Autostart* m_autostart;
    QCheckBox* m_autorun;
    QCheckBox* m_localOnly;
    NumberEdit* m_port;
    QCheckBox* m_protocols[6];
};

}  // namespace orq::gui
