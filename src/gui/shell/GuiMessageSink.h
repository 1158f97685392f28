#pragma once
// The core's message sink shown through the program's own message box.

#include <QPointer>
#include <QWidget>

#include "core/MessageSink.h"

namespace orq::gui {

class GuiMessageSink : public orq::MessageSink {
public:
    explicit GuiMessageSink(QWidget* parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget* parent) { m_parent = parent; }
    // Callable from any thread; from a worker the box is shown later on the GUI thread.
    void showMessage(const std::string& title, const std::string& text) override;

private:
    QPointer<QWidget> m_parent;
};

}  // namespace orq::gui
