#include "ChainSettingsPage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "core/Options.h"
#include "core/Settings.h"
#include "core/SettingsTable.h"
#include "shell/ControlLabel.h"
#include "shell/GuiMessageSink.h"
#include "shell/NumberEdit.h"

namespace orq::gui {

ChainSettingsPage::ChainSettingsPage(Settings& settings, QWidget* parent)
    : SettingsPage(kPageChainSettings, QSize(490, 250), settings, parent) {
    m_checkAuto = new QCheckBox(QStringLiteral("CHECK PROXY CHAINS AUTOMATICALLY"), this);
    m_timeout = new NumberEdit(this);
    m_timeout->followSetting("chain_timeout");
    m_timeout->setFixedWidth(70);
    m_block = new QCheckBox(QStringLiteral("BLOCK ALL REQUESTS IF PROXY CHAIN FAILED"), this);
    m_resolveThroughChain =
        new QCheckBox(QStringLiteral("RESOLVE TARGET NAMES THROUGH THE CHAIN"), this);

    auto* timeoutRow = new QHBoxLayout;
    timeoutRow->addWidget(labelFor(QStringLiteral("PROXY CHAIN TIMEOUT"), m_timeout, this));
    timeoutRow->addWidget(m_timeout);
    timeoutRow->addWidget(new QLabel(QStringLiteral("SECONDS"), this));
    timeoutRow->addStretch();

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_apply);
    buttons->addWidget(m_reset);
    buttons->addStretch();

    auto* layout = contentLayout();
    layout->addWidget(m_checkAuto);
    layout->addLayout(timeoutRow);
    layout->addWidget(m_block);
    layout->addWidget(m_resolveThroughChain);
    layout->addLayout(buttons);
    layout->addStretch();

    watch(m_checkAuto);
    watch(m_timeout);
    watch(m_block);
    watch(m_resolveThroughChain);
    finishSetup();
}

void ChainSettingsPage::load() {
    const Settings& s = m_settings;
    m_checkAuto->setChecked(s.checkChainsAutomatically != 0);
    m_timeout->setNumber(s.chainTimeout);
    m_block->setChecked(s.blockRequestsIfChainFailed != 0);
    m_resolveThroughChain->setChecked(s.resolveNamesThroughChain != 0);
}

bool ChainSettingsPage::store() {
    m_timeout->correct();
    Settings& s = m_settings;
    s.checkChainsAutomatically = m_checkAuto->isChecked() ? 1 : 0;
    s.chainTimeout = uint32_t(m_timeout->number());
    s.blockRequestsIfChainFailed = m_block->isChecked() ? 1 : 0;
    const uint8_t resolve = m_resolveThroughChain->isChecked() ? 1 : 0;
    if (resolve != s.resolveNamesThroughChain) {
        s.resolveNamesThroughChain = resolve;
        // settings.dat has no room for it: options.ini is written now.
        GuiMessageSink sink(window());
        saveOptions(s, sink);
    }
    return true;
}

}  // namespace orq::gui
