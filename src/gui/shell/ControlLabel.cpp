#include "gui/shell/ControlLabel.h"

#include <QLabel>

namespace orq::gui {

void tieLabel(QLabel* label, QWidget* control) {
    label->setBuddy(control);
    if (control->accessibleName().isEmpty()) {
        QString name = label->text().trimmed();
        if (name.endsWith(u':')) name.chop(1);
        control->setAccessibleName(name);
    }
}

QLabel* labelFor(const QString& text, QWidget* control, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    tieLabel(label, control);
    return label;
}

}  // namespace orq::gui
