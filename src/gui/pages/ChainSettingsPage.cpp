#include "ChainSettingsPage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "core/Options.h"
#include "core/Settings.h"
#include "core/SettingsTable.h"
#include "gui/shell/ControlLabel.h"
#include "gui/shell/GuiMessageSink.h"
#include "gui/shell/NumberEdit.h"

namespace orq::gui {

namespace {
// What the minutes show while the background check is off.
constexpr uint32_t kSuggestedChainCheckMinutes = 10;
}  // namespace

ChainSettingsPage::ChainSettingsPage(Settings& settings, QWidget* parent)
    : SettingsPage(PageId::ChainSettings, QSize(490, 250), settings, parent) {
    m_checkAuto = new QCheckBox(QStringLiteral("CHECK PROXY CHAINS AUTOMATICALLY"), this);
    m_timeout = new NumberEdit(this);
    m_timeout->followSetting("chain_timeout");
    m_timeout->setFixedWidth(70);
    m_block = new QCheckBox(QStringLiteral("BLOCK ALL REQUESTS IF PROXY CHAIN FAILED"), this);
    m_resolveThroughChain =
        new QCheckBox(QStringLiteral("RESOLVE TARGET NAMES THROUGH THE CHAIN"), this);
    m_checkRunning = new QCheckBox(QStringLiteral("CHECK RUNNING PROXY CHAINS EVERY"), this);
    m_checkEvery = new NumberEdit(this);
    m_checkEvery->setSpinRange(1, int(kMaxChainCheckMinutes));
    m_checkEvery->setCorrection(
        [](long long v) { return clampNumber(v, 1, kMaxChainCheckMinutes); });
    m_checkEvery->setFixedWidth(70);
    m_checkEvery->setAccessibleName(QStringLiteral("MINUTES BETWEEN CHECKS OF RUNNING CHAINS"));
    m_fastest =
        new QCheckBox(QStringLiteral("ON A CHANGE SELECT THE FASTEST RUNNING PROXY CHAIN"), this);
    connect(m_checkRunning, &QCheckBox::toggled, m_checkEvery, &QWidget::setEnabled);

    auto* timeoutRow = new QHBoxLayout;
    timeoutRow->addWidget(labelFor(QStringLiteral("PROXY CHAIN TIMEOUT"), m_timeout, this));
    timeoutRow->addWidget(m_timeout);
    timeoutRow->addWidget(new QLabel(QStringLiteral("SECONDS"), this));
    timeoutRow->addStretch();

    auto* checkRow = new QHBoxLayout;
    checkRow->addWidget(m_checkRunning);
    checkRow->addWidget(m_checkEvery);
    checkRow->addWidget(new QLabel(QStringLiteral("MINUTE(S)"), this));
    checkRow->addStretch();

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_apply);
    buttons->addWidget(m_reset);
    buttons->addStretch();

    auto* layout = contentLayout();
    layout->addWidget(m_checkAuto);
    layout->addLayout(timeoutRow);
    layout->addWidget(m_block);
    layout->addWidget(m_resolveThroughChain);
    layout->addLayout(checkRow);
    layout->addWidget(m_fastest);
    layout->addLayout(buttons);
    layout->addStretch();

    watch(m_checkAuto);
    watch(m_timeout);
    watch(m_block);
    watch(m_resolveThroughChain);
    watch(m_checkRunning);
    watch(m_checkEvery);
    watch(m_fastest);
    finishSetup();
}

void ChainSettingsPage::load() {
    const Settings& s = m_settings;
    m_checkAuto->setChecked(s.checkChainsAutomatically != 0);
    m_timeout->setNumber(s.chainTimeout);
    m_block->setChecked(s.blockRequestsIfChainFailed != 0);
    m_resolveThroughChain->setChecked(s.resolveNamesThroughChain != 0);
    const uint32_t minutes = s.chainCheckMinutes.load();
    m_checkRunning->setChecked(minutes != 0);
    m_checkEvery->setNumber(minutes != 0 ? minutes : kSuggestedChainCheckMinutes);
    m_checkEvery->setEnabled(minutes != 0);
    m_fastest->setChecked(s.fastestChainSelection != 0);
}

bool ChainSettingsPage::store() {
    m_timeout->correct();
    Settings& s = m_settings;
    s.checkChainsAutomatically = m_checkAuto->isChecked() ? 1 : 0;
    s.chainTimeout = uint32_t(m_timeout->number());
    s.blockRequestsIfChainFailed = m_block->isChecked() ? 1 : 0;
    m_checkEvery->correct();
    const uint8_t resolve = m_resolveThroughChain->isChecked() ? 1 : 0;
    const uint32_t minutes = m_checkRunning->isChecked() ? uint32_t(m_checkEvery->number()) : 0;
    const uint32_t fastest = m_fastest->isChecked() ? 1 : 0;
    if (resolve != s.resolveNamesThroughChain || minutes != s.chainCheckMinutes ||
        fastest != s.fastestChainSelection) {
        s.resolveNamesThroughChain = resolve;
        s.chainCheckMinutes = minutes;
        s.fastestChainSelection = fastest;
        // settings.dat has no room for them: options.ini is written now.
        GuiMessageSink sink(window());
        saveOptions(s, sink);
    }
    return true;
}

}  // namespace orq::gui
