#pragma once
// A message sink for tests: every message the code under test shows, as "TITLE: text" lines.

#include <string>

#include "core/MessageSink.h"

namespace orq::test {

class CollectingSink : public MessageSink {
public:
    void showMessage(const std::string& title, const std::string& text) override {
        messages += title + ": " + text + "\n";
    }
    std::string messages;
};

}  // namespace orq::test
