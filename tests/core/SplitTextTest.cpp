// Cutting a text at its separators: every piece kept, the rest after the last one too.

#include <gtest/gtest.h>

#include "core/SplitText.h"

using namespace orq;

TEST(SplitText, EveryPieceAndTheRest) {
    const struct {
        const char* text;
        std::vector<std::string_view> pieces;
    } cases[] = {
        {"", {""}},
        {"a", {"a"}},
        {"a;b;", {"a", "b", ""}},
        {";;x", {"", "", "x"}},
    };
    for (const auto& c : cases) EXPECT_EQ(splitAt(c.text, ';'), c.pieces) << c.text;
    EXPECT_EQ(splitAt("1\t\t3", '\t'), (std::vector<std::string_view>{"1", "", "3"}));
}
