#include "MessageBox.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include "gui/shell/Icons.h"

namespace orq::gui {

namespace {
constexpr int kMessageWidth = 300;
constexpr int kAnswerWidth = 350;
constexpr int kTextLeft = 15;
constexpr int kTextTop = 20;
}  // namespace

MessageDialogBase::MessageDialogBase(QWidget* parent, const QString& title, const QString& caption,
                                     const QString& message, ProgramIcon icon, int width)
    : QDialog(parent), m_width(width) {
    setWindowTitle(title);
    setWindowIcon(programIcon(icon));
    // A fixed-size box: title and close button only, no maximise or minimise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    m_group = new QGroupBox(caption, this);
    m_text = new QLabel(this);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setFocusPolicy(Qt::NoFocus);
    // The message must read as plain black text whatever the widget style does to labels.
    QPalette pal = m_text->palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    m_text->setPalette(pal);

    // Long lines wrap inside the fixed width, so the line count comes from the wrapped text.
    const int textWidth = width - 2 * kTextLeft;
    const QFontMetrics fm(m_text->font());
    const int lineHeight = fm.lineSpacing();
    const QString shownText = message.isEmpty() ? QStringLiteral(" ") : message;
    const QRect bounds = fm.boundingRect(QRect(0, 0, textWidth, 100000),
                                         Qt::TextWordWrap | Qt::TextWrapAnywhere, shownText);
    const int lines = std::max(1, (bounds.height() + lineHeight - 1) / lineHeight);
    m_measured = lines * lineHeight;
    m_text->setText(message);
    m_text->setGeometry(kTextLeft, kTextTop, textWidth, m_measured);
    m_text->setAlignment(lines == 1 ? (Qt::AlignHCenter | Qt::AlignTop)
                                    : (Qt::AlignLeft | Qt::AlignTop));

    m_group->setGeometry(5, 0, width - 10, kTextTop + m_measured + 10);
    m_group->lower();
    // The buttons' own height may exceed the nominal 20 pixels: the box grows with them, so
    // they keep a margin below.
    m_buttonHeight = std::max(24, QPushButton(QStringLiteral("YES")).sizeHint().height());
    setFixedSize(width,
                 std::max(m_measured + 60, kTextTop + m_measured + 15 + m_buttonHeight + 10));

    if (const QScreen* screen =
            parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen()) {
        const QRect avail = screen->availableGeometry();
        move(avail.center() - QPoint(width / 2, height() / 2));
    }
}

bool MessageDialogBase::isCentred() const {
    return (m_text->alignment() & Qt::AlignHCenter) != 0;
}

MessageBox::MessageBox(QWidget* parent, const QString& title, const QString& caption,
                       const QString& message, ProgramIcon icon)
    : MessageDialogBase(parent, title, caption, message, icon, kMessageWidth) {
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setGeometry(100, kTextTop + m_measured + 15, 100, m_buttonHeight);
    m_ok->setDefault(true);
    m_ok->setFocus();
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
}

QuestionBox::QuestionBox(QWidget* parent, const QString& title, const QString& caption,
                         const QString& message, ProgramIcon icon)
    : MessageDialogBase(parent, title, caption, message, icon, kAnswerWidth) {
    m_yes = new QPushButton(QStringLiteral("YES"), this);
    m_no = new QPushButton(QStringLiteral("NO"), this);
    m_yes->setGeometry(5, kTextTop + m_measured + 15, 100, m_buttonHeight);
    m_no->setGeometry(240, kTextTop + m_measured + 15, 100, m_buttonHeight);
    m_yes->setAutoDefault(false);
    // NO is the default so that a hasty Enter never confirms a destructive question.
    m_no->setDefault(true);
    m_no->setFocus();
    connect(m_yes, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_no, &QPushButton::clicked, this, &QDialog::reject);
}

bool MessageBoxHook::s_active = false;
std::deque<bool> MessageBoxHook::s_answers;
std::vector<MessageBoxHook::Shown> MessageBoxHook::s_shown;

void MessageBoxHook::activate() {
    s_active = true;
}
void MessageBoxHook::deactivate() {
    s_active = false;
    clear();
}
bool MessageBoxHook::active() {
    return s_active;
}
void MessageBoxHook::queueAnswer(bool yes) {
    s_answers.push_back(yes);
}
void MessageBoxHook::clear() {
    s_answers.clear();
    s_shown.clear();
}
const std::vector<MessageBoxHook::Shown>& MessageBoxHook::shown() {
    return s_shown;
}

void showMessage(QWidget* parent, const QString& title, const QString& caption,
                 const QString& message, ProgramIcon icon) {
    if (MessageBoxHook::s_active) {
        MessageBoxHook::s_shown.push_back({title, message, false});
        return;
    }
    MessageBox box(parent, title, caption, message, icon);
    box.exec();
}

bool ask(QWidget* parent, const QString& title, const QString& caption, const QString& message,
         ProgramIcon icon) {
    if (MessageBoxHook::s_active) {
        MessageBoxHook::s_shown.push_back({title, message, true});
        if (MessageBoxHook::s_answers.empty()) return false;
        const bool answer = MessageBoxHook::s_answers.front();
        MessageBoxHook::s_answers.pop_front();
        return answer;
    }
    QuestionBox box(parent, title, caption, message, icon);
    return box.exec() == QDialog::Accepted;
}

}  // namespace orq::gui
