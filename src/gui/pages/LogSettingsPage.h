#pragma once
// Log settings: which event kinds are recorded, the size limit of the log, clearing at exit.

#include <QCheckBox>

#include "gui/pages/SettingsPage.h"

namespace orq::gui {

class NumberEdit;

class LogSettingsPage : public SettingsPage {
    Q_OBJECT
public:
    explicit LogSettingsPage(Settings& settings, QWidget* parent = nullptr);

    // REQUESTS, ERRORS, PROXY LISTS UPDATES, PROXY LIST CHECKING.
    QCheckBox* eventBox(int i) const { return m_events[i]; }
    NumberEdit* limitEdit() const { return m_limit; }
    QCheckBox* clearOnExit() const { return m_clearOnExit; }

protected:
    void load() override;
    bool store() override;

private:
    QCheckBox* m_events[4];
    NumberEdit* m_limit;
    QCheckBox* m_clearOnExit;
};

}  // namespace orq::gui
