#pragma once
// How the Qt-free code asks the user a YES/NO question under a title ("WARNING", ...). The
// desktop program shows its answer box; code without a user interface answers for the user.

#include <string>

namespace orq::browser {

class QuestionSink {
public:
    virtual ~QuestionSink() = default;
    // True for YES.
    virtual bool ask(const std::string& title, const std::string& text) = 0;
};

// Gives the same answer every time.
class FixedAnswer : public QuestionSink {
public:
    explicit FixedAnswer(bool yes) : m_yes(yes) {}
    bool ask(const std::string&, const std::string&) override { return m_yes; }

private:
    bool m_yes;
};

}  // namespace orq::browser
