#pragma once
// A number field of a page: unsigned digits only, optional up/down arrows within a range, and
// a correction that runs when the field loses the focus (numbers are corrected, not refused).

#include <QSpinBox>
#include <functional>
#include <string_view>

namespace orq::gui {

class NumberEdit : public QSpinBox {
    Q_OBJECT
public:
    explicit NumberEdit(QWidget* parent = nullptr);

    // The arrows step within [lower, upper]; without a range the arrows are hidden.
    void setSpinRange(int lower, int upper);
    // Turns the typed number into the stored one (e.g. 0 -> 1, 250 -> 100).
    void setCorrection(std::function<long long(long long)> correction);
    // Corrects into the range of a setting of the settings table (core/SettingsTable.h), with
    // arrows that step within that range or without arrows.
    enum class Arrows { InRange, None };
    void followSetting(std::string_view name, Arrows arrows = Arrows::InRange);
    // The text as typed; an empty field reads as 0.
    long long number() const;
    void setNumber(long long value);
    // Runs the correction now (also run on losing the focus and on Enter).
    void correct();

protected:
    void stepBy(int steps) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int m_lower = 0;
    int m_upper = 0;
    bool m_hasSpin = false;
    std::function<long long(long long)> m_correction;
};

// Corrections shared by several pages.
long long clampNumber(long long value, long long lower, long long upper);

}  // namespace orq::gui
