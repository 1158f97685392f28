#pragma once
// How the Qt-free code tells the user something: a title ("ERROR", "WARNING", ...) and a text.
// The desktop program shows a message box; the headless agent writes to standard error.

#include <string>

namespace orq {

class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual void showMessage(const std::string& title, const std::string& text) = 0;
};

// Writes "TITLE: text" to standard error.
class StderrMessageSink : public MessageSink {
public:
    void showMessage(const std::string& title, const std::string& text) override;
};

}  // namespace orq
