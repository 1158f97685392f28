#pragma once
// A label that names a control: it is the control's buddy (assistive tools report it as the
// control's label, and its mnemonic moves the focus there), and a control without an accessible
// name of its own takes the label's text as its name.

#include <QString>

class QLabel;
class QWidget;

namespace orq::gui {

QLabel* labelFor(const QString& text, QWidget* control, QWidget* parent);
// Ties an existing label to its control the same way.
void tieLabel(QLabel* label, QWidget* control);

}  // namespace orq::gui
