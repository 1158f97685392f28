#pragma once
// What the rule tests share: rules written as the file writes them, and a message sink that
// remembers what it was told.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "core/MessageSink.h"
#include "routing/Rule.h"

namespace orq::routing::test {

// The rules of the lines; a line that does not read fails the test that wrote it.
inline std::vector<Rule> readRules(std::initializer_list<const char*> lines) {
    std::vector<Rule> rules;
    for (const char* line : lines) {
        std::string error;
        auto rule = parseRule(line, error);
        EXPECT_TRUE(rule) << line << ": " << error;
        if (rule) rules.push_back(*rule);
    }
    return rules;
}

inline Rule readRule(const char* line) {
    return readRules({line}).at(0);
}

}  // namespace orq::routing::test
