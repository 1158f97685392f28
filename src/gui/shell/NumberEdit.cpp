#include "NumberEdit.h"

#include <QLineEdit>

#include "core/SettingsTable.h"

namespace orq::gui {

long long clampNumber(long long value, long long lower, long long upper) {
    return value < lower ? lower : (value > upper ? upper : value);
}

NumberEdit::NumberEdit(QWidget* parent) : QSpinBox(parent) {
    // Wide enough for any value a user types; the correction brings it into range.
    setRange(0, 999999999);
    setButtonSymbols(QAbstractSpinBox::NoButtons);
    setKeyboardTracking(true);
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    setAccelerated(true);
    connect(this, &QSpinBox::editingFinished, this, &NumberEdit::correct);
}

void NumberEdit::setSpinRange(int lower, int upper) {
    m_lower = lower;
    m_upper = upper;
    m_hasSpin = true;
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
}

void NumberEdit::setCorrection(std::function<long long(long long)> correction) {
    m_correction = std::move(correction);
}

void NumberEdit::followSetting(std::string_view name, Arrows arrows) {
    const SettingInfo* setting = lookUpSetting(name);
    if (!setting) return;  // a slip in the code: the field stays uncorrected
    if (arrows == Arrows::InRange) setSpinRange(int(setting->lower), int(setting->upper));
    setCorrection([setting](long long v) { return correctSetting(*setting, v); });
}

long long NumberEdit::number() const {
    bool ok = false;
    const long long v = lineEdit()->text().toLongLong(&ok);
    return ok ? v : 0;
}

void NumberEdit::setNumber(long long value) {
    setValue(int(clampNumber(value, 0, 999999999)));
    lineEdit()->setText(QString::number(value));
}

void NumberEdit::correct() {
    const long long typed = number();
    const long long corrected = m_correction ? m_correction(typed) : typed;
    if (corrected != typed || lineEdit()->text() != QString::number(corrected))
        setNumber(corrected);
}

void NumberEdit::stepBy(int steps) {
    const long long next = number() + steps;
    setNumber(m_hasSpin ? clampNumber(next, m_lower, m_upper) : clampNumber(next, 0, 999999999));
}

void NumberEdit::focusOutEvent(QFocusEvent* event) {
    QSpinBox::focusOutEvent(event);
    correct();
}

}  // namespace orq::gui
