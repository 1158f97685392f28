#include "BrowserSettingsPage.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "BrowserTargetsPanel.h"
#include "agent/SystemProxyFollower.h"
#include "core/MessageSink.h"
#include "core/Settings.h"
#include "gui/shell/ControlLabel.h"
#include "gui/shell/GuiMessageSink.h"

namespace orq::gui {

namespace {

QString text(const std::string& s) {
    return QString::fromStdString(s);
}

void fill(QComboBox* combo, const std::vector<std::string>& items) {
    for (const std::string& item : items) combo->addItem(text(item));
}

// Shows a value in a combo box: its list item, or the text typed into an editable one.
void showValue(QComboBox* combo, const std::string& value) {
    const int at = combo->findText(text(value), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (at >= 0)
        combo->setCurrentIndex(at);
    else if (combo->isEditable())
        combo->setEditText(text(value));
}

}  // namespace

BrowserSettingsPage::BrowserSettingsPage(Settings& settings,
                                         agent::SystemProxyFollower* systemProxy,
                                         browser::BrowserPaths paths, QWidget* parent)
    : Page(PageId::BrowserSettings, QSize(560, 560), parent), m_settings(settings) {
    if (!systemProxy) {
        m_ownMessages = std::make_unique<GuiMessageSink>(this);
        m_ownDesktops = std::make_unique<browser::DesktopSystemProxy>();
        m_ownFollower = std::make_unique<agent::SystemProxyFollower>(
            *m_ownDesktops, m_settings.installDir, *m_ownMessages);
        systemProxy = m_ownFollower.get();
    }

    auto* identity = new QGroupBox(this);
    m_referrer = new QComboBox(identity);
    m_referrer->setObjectName(QStringLiteral("combo979"));
    m_referrer->setAccessibleName(QStringLiteral("CHANGE REFERRER INFORMATION TO:"));
    fill(m_referrer, browser::referrerChoices());
    m_changeIdentity =
        new QCheckBox(QStringLiteral("CHANGE BROWSER AND COMPUTER INFORMATION"), identity);
    m_browser = new QComboBox(identity);
    m_browser->setObjectName(QStringLiteral("combo975"));
    m_browser->setEditable(true);
    m_browser->setInsertPolicy(QComboBox::NoInsert);
    m_browser->setAccessibleName(QStringLiteral("IDENTIFY BROWSER AS:"));
    fill(m_browser, browser::browserNames());
    m_os = new QComboBox(identity);
    m_os->setObjectName(QStringLiteral("combo976"));
    m_os->setEditable(true);
    m_os->setInsertPolicy(QComboBox::NoInsert);
    m_os->setAccessibleName(QStringLiteral("IDENTIFY COMPUTER OS AS:"));
    fill(m_os, browser::osNames());
    m_userAgent = new QLineEdit(identity);
    m_userAgent->setReadOnly(true);
    m_userAgent->setAccessibleName(QStringLiteral("RESULTING USER-AGENT:"));
    m_blockApplets = new QCheckBox(QStringLiteral("BLOCK JAVA APPLETS"), identity);
    m_blockScripts = new QCheckBox(QStringLiteral("BLOCK SCRIPTS"), identity);
    m_apply = new QPushButton(QStringLiteral("APPLY"), identity);
    m_reset = new QPushButton(QStringLiteral("RESET"), identity);

    auto* grid = new QGridLayout(identity);
    grid->addWidget(
        labelFor(QStringLiteral("CHANGE REFERRER INFORMATION TO:"), m_referrer, identity), 0, 0);
    grid->addWidget(m_referrer, 0, 1);
    grid->addWidget(m_changeIdentity, 1, 0, 1, 2);
    grid->addWidget(labelFor(QStringLiteral("IDENTIFY BROWSER AS:"), m_browser, identity), 2, 0);
    grid->addWidget(m_browser, 2, 1);
    grid->addWidget(labelFor(QStringLiteral("IDENTIFY COMPUTER OS AS:"), m_os, identity), 3, 0);
    grid->addWidget(m_os, 3, 1);
    grid->addWidget(labelFor(QStringLiteral("RESULTING USER-AGENT:"), m_userAgent, identity), 4, 0);
    grid->addWidget(m_userAgent, 4, 1);
    grid->addWidget(m_blockApplets, 5, 0, 1, 2);
    grid->addWidget(m_blockScripts, 6, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_apply);
    buttons->addWidget(m_reset);
    buttons->addStretch();
    grid->addLayout(buttons, 7, 0, 1, 2);
    grid->setColumnStretch(1, 1);

    m_targets = new BrowserTargetsPanel(
        std::move(paths), *systemProxy, [this] { return m_settings.listenPort.load(); }, this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(identity);
    layout->addWidget(m_targets, 1);

    connect(m_apply, &QPushButton::clicked, this, &BrowserSettingsPage::apply);
    connect(m_reset, &QPushButton::clicked, this, &BrowserSettingsPage::reset);
    connect(m_changeIdentity, &QCheckBox::clicked, this, [this] {
        markDirty();
        enableIdentityCombos();
    });
    for (QCheckBox* box : {m_blockApplets, m_blockScripts})
        connect(box, &QCheckBox::clicked, this, &BrowserSettingsPage::markDirty);
    connect(m_referrer, &QComboBox::currentIndexChanged, this, &BrowserSettingsPage::markDirty);
    for (QComboBox* combo : {m_browser, m_os}) {
        connect(combo, &QComboBox::currentTextChanged, this, [this] {
            markDirty();
            showUserAgent();
        });
    }
    reset();
}

BrowserSettingsPage::~BrowserSettingsPage() = default;

browser::IdentityValues BrowserSettingsPage::controlValues() const {
    browser::IdentityValues v = m_loaded;
    v.changeIdentity = m_changeIdentity->isChecked();
    v.referrerChoice = m_referrer->currentText().toStdString();
    v.browserName = m_browser->currentText().toStdString();
    v.osName = m_os->currentText().toStdString();
    v.blockApplets = m_blockApplets->isChecked();
    v.blockScripts = m_blockScripts->isChecked();
    return v;
}

void BrowserSettingsPage::load() {
    m_loading = true;
    m_loaded = browser::loadIdentity(m_settings);
    m_changeIdentity->setChecked(m_loaded.changeIdentity);
    showValue(m_referrer, m_loaded.referrerChoice);
    showValue(m_os, m_loaded.osName);
    showValue(m_browser, m_loaded.browserName);
    m_blockApplets->setChecked(m_loaded.blockApplets);
    m_blockScripts->setChecked(m_loaded.blockScripts);
    m_loading = false;
    showUserAgent();
}

void BrowserSettingsPage::apply() {
    browser::applyIdentity(m_settings, controlValues());
    m_loaded = browser::loadIdentity(m_settings);
    setDirty(false);
}

void BrowserSettingsPage::reset() {
    load();
    enableIdentityCombos();
    setDirty(false);
}

void BrowserSettingsPage::markDirty() {
    if (!m_loading) setDirty(true);
}

void BrowserSettingsPage::setDirty(bool dirty) {
    m_dirty = dirty;
    m_apply->setEnabled(dirty);
    m_reset->setEnabled(dirty);
}

void BrowserSettingsPage::showUserAgent() {
    m_userAgent->setText(text(browser::effectiveUserAgent(controlValues())));
    m_userAgent->setCursorPosition(0);
}

void BrowserSettingsPage::enableIdentityCombos() {
    const bool on = m_changeIdentity->isChecked();
    m_browser->setEnabled(on);
    m_os->setEnabled(on);
}

}  // namespace orq::gui
