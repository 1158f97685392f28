#include "gui/shell/Latin1Field.h"

#include <QLineEdit>
#include <QValidator>

#include "gui/shell/MessageBox.h"

namespace orq::gui {

namespace {
class Latin1Validator : public QValidator {
public:
    explicit Latin1Validator(QObject* parent) : QValidator(parent) {}

    State validate(QString& input, int&) const override {
        for (const QChar c : input) {
            if (c.unicode() > 0xFF) {
                m_refused = c;
                return Invalid;
            }
        }
        return Acceptable;
    }
    QChar refused() const { return m_refused; }

private:
    mutable QChar m_refused;
};
}  // namespace

QString latin1OnlyMessage(const QString& what, QChar refused) {
    return QStringLiteral(
               "%1 CAN HOLD LATIN-1 CHARACTERS ONLY (LETTERS, DIGITS AND SIGNS OF "
               "WESTERN EUROPEAN LANGUAGES). THE CHARACTER \"%2\" CANNOT BE STORED.")
        .arg(what, QString(refused));
}

void acceptLatin1Only(QLineEdit* field, const QString& what) {
    auto* validator = new Latin1Validator(field);
    field->setValidator(validator);
    QObject::connect(field, &QLineEdit::inputRejected, field, [field, validator, what] {
        if (validator->refused().isNull()) return;
        showMessage(field->window(), QStringLiteral("WARNING"), QString(),
                    latin1OnlyMessage(what, validator->refused()));
    });
}

}  // namespace orq::gui
