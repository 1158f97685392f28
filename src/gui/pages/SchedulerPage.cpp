#include "SchedulerPage.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "core/Settings.h"
#include "gui/shell/AgentControl.h"
#include "gui/shell/MessageBox.h"
#include "gui/shell/NumberEdit.h"

namespace orq::gui {

namespace {
const char* const kDays[7] = {"MONDAY", "TUESDAY",  "WEDNESDAY", "THURSDAY",
                              "FRIDAY", "SATURDAY", "SUNDAY"};

uint32_t dayBits(const ScheduleControls& h) {
    uint32_t bits = 0;
    for (int i = 0; i < 7; ++i)
        if (h.days[i]->isChecked()) bits |= 1u << i;
    return bits;
}

uint32_t timeValue(const ScheduleControls& h) {
    return uint32_t(h.hours->number()) * 65536u + uint32_t(h.minutes->number());
}

void loadHalf(ScheduleControls& h, bool on, uint32_t days, uint8_t mode, uint32_t time) {
    h.on->setChecked(on);
    for (int i = 0; i < 7; ++i) h.days[i]->setChecked((days >> i) & 1u);
    (mode == 1 ? h.every : h.at)->setChecked(true);
    h.hours->setNumber(time / 65536u);
    h.minutes->setNumber(time % 65536u);
}
}  // namespace

QWidget* SchedulerPage::buildHalf(ScheduleControls& h, const QString& title) {
    auto* box = new QGroupBox(this);
    auto* grid = new QGridLayout(box);
    h.on = new QCheckBox(title, box);
    grid->addWidget(h.on, 0, 0, 1, 4);
    for (int i = 0; i < 7; ++i) {
        h.days[i] = new QCheckBox(QString::fromLatin1(kDays[i]), box);
        grid->addWidget(h.days[i], 1 + i, 0);
        watch(h.days[i]);
    }
    h.at = new QRadioButton(QStringLiteral("AT"), box);
    h.every = new QRadioButton(QStringLiteral("EVERY"), box);
    h.hours = new NumberEdit(box);
    h.hours->setSpinRange(0, 23);
    h.hours->setCorrection([](long long v) { return v > 23 ? 23 : v; });
    h.minutes = new NumberEdit(box);
    h.minutes->setSpinRange(0, 59);
    h.minutes->setCorrection([](long long v) { return v >= 60 ? 59 : v; });
    h.hours->setFixedWidth(55);
    h.minutes->setFixedWidth(55);
    grid->addWidget(h.at, 1, 1);
    grid->addWidget(h.every, 2, 1);
    h.hoursLabel = new QLabel(QStringLiteral("HOURS"), box);
    h.minutesLabel = new QLabel(QStringLiteral("MINUTES"), box);
    h.hours->setAccessibleName(QStringLiteral("HOURS"));
    h.minutes->setAccessibleName(QStringLiteral("MINUTES"));
    grid->addWidget(h.hours, 3, 1);
    grid->addWidget(h.hoursLabel, 3, 2);
    grid->addWidget(h.minutes, 4, 1);
    grid->addWidget(h.minutesLabel, 4, 2);
    grid->setColumnStretch(3, 1);
    watch(h.at);
    watch(h.every);
    watch(h.hours);
    watch(h.minutes);
    connect(h.on, &QCheckBox::clicked, this, [this] {
        applyEnabling();
        markDirty();
    });
    return box;
}

SchedulerPage::SchedulerPage(Settings& settings, AgentControl* agent, QWidget* parent)
    : SettingsPage(PageId::Scheduler, QSize(430, 350), settings, parent), m_agent(agent) {
    auto* halves = new QHBoxLayout;
    halves->addWidget(buildHalf(m_update, QStringLiteral("AUTO UPDATE PROXY LIST")));
    halves->addWidget(buildHalf(m_check, QStringLiteral("AUTO CHECK PROXY LIST")));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_apply);
    buttons->addWidget(m_reset);
    buttons->addStretch();
    auto* layout = contentLayout();
    layout->addLayout(halves);
    layout->addLayout(buttons);
    layout->addStretch();
    finishSetup();
}

void SchedulerPage::applyEnabling() {
    for (ScheduleControls* h : {&m_update, &m_check}) {
        const bool on = h->on->isChecked();
        for (QCheckBox* d : h->days) d->setEnabled(on);
        h->at->setEnabled(on);
        h->every->setEnabled(on);
        h->hours->setEnabled(on);
        h->minutes->setEnabled(on);
        h->hoursLabel->setEnabled(on);
        h->minutesLabel->setEnabled(on);
    }
}

void SchedulerPage::load() {
    const Settings& s = m_settings;
    loadHalf(m_update, s.autoUpdate != 0, s.updateDays, s.updateMode, s.updateTime);
    loadHalf(m_check, s.autoCheck != 0, s.checkDays, s.checkMode, s.checkTime);
    m_useWebUpdate = s.useWebUpdate;
    m_appliedUpdateTime = s.updateTime;
    m_appliedCheckTime = s.checkTime;
    applyEnabling();
}

bool SchedulerPage::store() {
    for (ScheduleControls* h : {&m_update, &m_check}) {
        h->hours->correct();
        h->minutes->correct();
    }
    auto warn = [this](const char* text) {
        showMessage(window(), QStringLiteral("WARNING"), QString(), QString::fromLatin1(text));
        return false;
    };
    if (m_update.on->isChecked() && dayBits(m_update) == 0)
        return warn("PLEASE SELECT DAYS OF WEEK FOR PROXY LIST UPDATE.");
    if (m_check.on->isChecked() && dayBits(m_check) == 0)
        return warn("PLEASE SELECT DAYS OF WEEK FOR PROXY LIST CHECKING.");
    if (m_update.every->isChecked() && m_update.hours->number() == 0 &&
        m_update.minutes->number() < 10)
        return warn("MINIMUM INTERVAL FOR PROXY LIST UPDATING IS 10 MINUTES.");
    if (m_check.every->isChecked() && m_check.hours->number() == 0 &&
        m_check.minutes->number() < 10)
        return warn("MINIMUM INTERVAL FOR PROXY LIST CHECKING IS 10 MINUTES.");

    Settings& s = m_settings;
    const uint32_t updateTime = timeValue(m_update);
    const uint32_t checkTime = timeValue(m_check);
    s.autoUpdate = m_update.on->isChecked() ? 1 : 0;
    s.useWebUpdate = m_useWebUpdate;
    s.updateMode = m_update.every->isChecked() ? 1 : 0;
    s.updateTime = updateTime;
    s.updateDays = dayBits(m_update);
    s.autoCheck = m_check.on->isChecked() ? 1 : 0;
    s.checkMode = m_check.every->isChecked() ? 1 : 0;
    s.checkTime = checkTime;
    s.checkDays = dayBits(m_check);
    if (m_agent) {
        if (s.autoUpdate && s.updateMode == 1 && updateTime != m_appliedUpdateTime)
            m_agent->restartScheduleInterval(false);
        if (s.autoCheck && s.checkMode == 1 && checkTime != m_appliedCheckTime)
            m_agent->restartScheduleInterval(true);
    }
    return true;
}

}  // namespace orq::gui
