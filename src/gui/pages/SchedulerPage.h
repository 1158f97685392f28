#pragma once
// Scheduler settings: the weekly schedules of the proxy list update and of the proxy list
// check, each on week days AT a time of day or EVERY interval.

#include <QCheckBox>
#include <QRadioButton>

#include "gui/pages/SettingsPage.h"

class QLabel;

namespace orq::gui {

class AgentControl;
class NumberEdit;

// One half of the page (update or check).
struct ScheduleControls {
    QCheckBox* on = nullptr;
    QCheckBox* days[7] = {};  // Monday ... Sunday
    QRadioButton* at = nullptr;
    QRadioButton* every = nullptr;
    NumberEdit* hours = nullptr;
    NumberEdit* minutes = nullptr;
    QLabel* hoursLabel = nullptr;
    QLabel* minutesLabel = nullptr;
};

class SchedulerPage : public SettingsPage {
    Q_OBJECT
public:
    SchedulerPage(Settings& settings, AgentControl* agent, QWidget* parent = nullptr);

    const ScheduleControls& updateHalf() const { return m_update; }
    const ScheduleControls& checkHalf() const { return m_check; }

protected:
    void load() override;
    bool store() override;

private:
    QWidget* buildHalf(ScheduleControls& half, const QString& title);
    void applyEnabling();

    AgentControl* m_agent;
    ScheduleControls m_update;
    ScheduleControls m_check;
    uint8_t m_useWebUpdate = 1;  // no visible control; carried through
    uint32_t m_appliedUpdateTime = 0;
    uint32_t m_appliedCheckTime = 0;
};

}  // namespace orq::gui
