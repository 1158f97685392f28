#pragma once
// Message sinks for tests: one that shows nothing, one that keeps every message as a (title,
// text) pair, and one that collects them as "TITLE: text" lines for a test that only looks for
// a word or wants none.

#include <string>
#include <utility>
#include <vector>

#include "core/MessageSink.h"

namespace orq::test {

class QuietSink : public MessageSink {
public:
    void showMessage(const std::string&, const std::string&) override {}
};

class RecordingSink : public MessageSink {
public:
    using Message = std::pair<std::string, std::string>;  // title, text
    void showMessage(const std::string& title, const std::string& text) override {
        messages.emplace_back(title, text);
    }
    std::vector<Message> messages;
};

class CollectingSink : public MessageSink {
public:
    void showMessage(const std::string& title, const std::string& text) override {
        messages += title + ": " + text + "\n";
    }
    std::string messages;
};

}  // namespace orq::test
