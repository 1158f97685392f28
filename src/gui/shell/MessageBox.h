#pragma once
// The program's own message and question boxes. Every message of the program goes through
// showMessage() and ask(); both size themselves to the text and share one look.

#include <QDialog>
#include <QString>
#include <deque>
#include <vector>

#include "gui/shell/Icons.h"

class QLabel;
class QGroupBox;
class QPushButton;

namespace orq::gui {

// Icon numbers the callers pass: messages and errors, questions.

// Common layout of both boxes: a group box around a borderless message area, buttons below.
class MessageDialogBase : public QDialog {
    Q_OBJECT
public:
    MessageDialogBase(QWidget* parent, const QString& title, const QString& caption,
                      const QString& message, ProgramIcon icon, int width);

    // Height of the message area: number of text lines x line height.
    int measuredHeight() const { return m_measured; }
    bool isCentred() const;
    QLabel* messageArea() const { return m_text; }

protected:
    QLabel* m_text = nullptr;
    QGroupBox* m_group = nullptr;
    int m_measured = 0;
    int m_buttonHeight = 24;
    int m_width = 0;
};

class MessageBox : public MessageDialogBase {
    Q_OBJECT
public:
    MessageBox(QWidget* parent, const QString& title, const QString& caption,
               const QString& message, ProgramIcon icon);
    QPushButton* okButton() const { return m_ok; }

private:
    QPushButton* m_ok = nullptr;
};

class QuestionBox : public MessageDialogBase {
    Q_OBJECT
public:
    QuestionBox(QWidget* parent, const QString& title, const QString& caption,
                const QString& message, ProgramIcon icon);
    QPushButton* yesButton() const { return m_yes; }
    QPushButton* noButton() const { return m_no; }

private:
    QPushButton* m_yes = nullptr;
    QPushButton* m_no = nullptr;
};

// Runs a MessageBox modally.
void showMessage(QWidget* parent, const QString& title, const QString& caption,
                 const QString& message, ProgramIcon icon = ProgramIcon::Message);
// Runs a QuestionBox modally; true for YES, false for NO, Escape or the close box.
bool ask(QWidget* parent, const QString& title, const QString& caption, const QString& message,
         ProgramIcon icon = ProgramIcon::Question);

// Test hook: while active, no box is shown; every message and question is recorded and each
// question takes the next queued answer (NO when the queue is empty).
class MessageBoxHook {
public:
    struct Shown {
        QString title;
        QString message;
        bool question = false;
    };
    static void activate();
    static void deactivate();
    static bool active();
    static void queueAnswer(bool yes);
    static void clear();  // forgets recorded boxes and queued answers
    static const std::vector<Shown>& shown();

private:
    friend void showMessage(QWidget*, const QString&, const QString&, const QString&, ProgramIcon);
    friend bool ask(QWidget*, const QString&, const QString&, const QString&, ProgramIcon);
    static bool s_active;
    static std::deque<bool> s_answers;
    static std::vector<Shown> s_shown;
};

}  // namespace orq::gui
