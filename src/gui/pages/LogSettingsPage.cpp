#include "LogSettingsPage.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "core/Settings.h"
#include "core/SettingsTable.h"
#include "gui/shell/ControlLabel.h"
#include "gui/shell/NumberEdit.h"

namespace orq::gui {

namespace {
const char* const kEventTexts[4] = {"REQUESTS", "ERRORS", "PROXY LISTS UPDATES",
                                    "PROXY LIST CHECKING"};

SettingU8& eventField(Settings& s, int i) {
    SettingU8* f[4] = {&s.logRequests, &s.logErrors, &s.logUpdates, &s.logChecks};
    return *f[i];
}

long long correctLimit(long long v) {
    return correctSetting("log_limit", v);
}
}  // namespace

LogSettingsPage::LogSettingsPage(Settings& settings, QWidget* parent)
    : SettingsPage(PageId::LogSettings, QSize(400, 300), settings, parent) {
    auto* group = new QGroupBox(QStringLiteral("EVENTS TO LOG"), this);
    auto* groupLayout = new QVBoxLayout(group);
    for (int i = 0; i < 4; ++i) {
        m_events[i] = new QCheckBox(QString::fromLatin1(kEventTexts[i]), group);
        groupLayout->addWidget(m_events[i]);
        watch(m_events[i]);
    }
    m_limit = new NumberEdit(this);
    m_limit->followSetting("log_limit");
    m_limit->setFixedWidth(90);
    m_clearOnExit = new QCheckBox(QStringLiteral("CLEAR ALL LOGS ON PROGRAM EXIT"), this);

    auto* limitRow = new QHBoxLayout;
    limitRow->addWidget(labelFor(QStringLiteral("LIMIT LOGS SIZE TO:"), m_limit, this));
    limitRow->addWidget(m_limit);
    limitRow->addWidget(new QLabel(QStringLiteral("EVENTS"), this));
    limitRow->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_apply);
    buttons->addWidget(m_reset);
    buttons->addStretch();

    auto* layout = contentLayout();
    layout->addWidget(group);
    layout->addLayout(limitRow);
    layout->addWidget(m_clearOnExit);
    layout->addLayout(buttons);
    layout->addStretch();

    watch(m_limit);
    watch(m_clearOnExit);
    finishSetup();
}

void LogSettingsPage::load() {
    for (int i = 0; i < 4; ++i) m_events[i]->setChecked(eventField(m_settings, i) != 0);
    // The loaded value is corrected too, so the field never shows an out-of-range limit.
    m_limit->setNumber(correctLimit(m_settings.logLimit));
    m_clearOnExit->setChecked(m_settings.clearLogsOnExit != 0);
}

bool LogSettingsPage::store() {
    m_limit->correct();
    for (int i = 0; i < 4; ++i) eventField(m_settings, i) = m_events[i]->isChecked() ? 1 : 0;
    m_settings.logLimit = uint32_t(m_limit->number());
    m_settings.clearLogsOnExit = m_clearOnExit->isChecked() ? 1 : 0;
    return true;
}

}  // namespace orq::gui
