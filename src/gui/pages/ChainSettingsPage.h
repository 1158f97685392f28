#pragma once
// Proxy chain settings: the chain time-out, automatic chain checks and blocking on failure.
// The rotation options have no controls here: APPLY leaves them as they are, so a value the
// control API set while the page was open stays. Whether target names are looked up by the
// chain's last proxy, the background check of running chains and the FASTEST choice of the
// rotation are kept in options.ini.

#include <QCheckBox>

#include "gui/pages/SettingsPage.h"

namespace orq::gui {

class NumberEdit;

class ChainSettingsPage : public SettingsPage {
    Q_OBJECT
public:
    explicit ChainSettingsPage(Settings& settings, QWidget* parent = nullptr);

    QCheckBox* checkAutomatically() const { return m_checkAuto; }
    NumberEdit* timeoutEdit() const { return m_timeout; }
    QCheckBox* blockOnFailure() const { return m_block; }
    QCheckBox* resolveThroughChain() const { return m_resolveThroughChain; }
    QCheckBox* checkRunningChains() const { return m_checkRunning; }
    NumberEdit* checkEveryEdit() const { return m_checkEvery; }
    QCheckBox* fastestChain() const { return m_fastest; }

protected:
    void load() override;
    bool store() override;

private:
    QCheckBox* m_checkAuto;
    NumberEdit* m_timeout;
    QCheckBox* m_block;
    QCheckBox* m_resolveThroughChain;  // kept in options.ini
    QCheckBox* m_checkRunning;         // options.ini, with the minutes beside it
    NumberEdit* m_checkEvery;
    QCheckBox* m_fastest;  // options.ini
};

}  // namespace orq::gui
