#pragma once
// Typing into a number field as a user would.

#include <QTest>

#include "gui/shell/NumberEdit.h"

namespace orq::gui::test {

// Replaces the field's text by typing, then leaves the field.
inline void typeNumber(NumberEdit* edit, const QString& text) {
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
    emit edit->editingFinished();
}

}  // namespace orq::gui::test
