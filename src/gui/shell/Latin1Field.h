#pragma once
// Text fields whose value is stored as Latin-1 (proxy logins and passwords, chain names): the
// data files hold one byte a character, so a character beyond Latin-1 would be saved as '?'
// and a login would silently stop working. Such a character is refused as it is typed or
// pasted, with a message saying why.

#include <QString>

class QLineEdit;

namespace orq::gui {

// The field takes Latin-1 characters only; what names the field in the message ("LOGIN").
void acceptLatin1Only(QLineEdit* field, const QString& what);

// The message shown when a character is refused.
QString latin1OnlyMessage(const QString& what, QChar refused);

}  // namespace orq::gui
