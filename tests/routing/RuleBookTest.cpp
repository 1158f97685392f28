#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "RuleFixtures.h"
#include "core/MessageSink.h"
#include "routing/RuleBook.h"
#include "support/MessageSinks.h"

using namespace orq::routing;
using orq::test::RecordingSink;

namespace {

Rule rule(const char* line) {
    return test::readRule(line);
}

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

RuleTarget named(const char* name) {
    RuleTarget t;
    t.name = name;
    t.port = 80;
    return t;
}

}  // namespace

TEST(RuleBook, EditsAreSavedAtOnceAndSwapInANewSetKeepingTheOthersHitCounts) {
    std::string path = rulesPath(std::getenv("HOME"));
    { std::ofstream(path) << "# mine\nBROKEN LINE\nDOMAIN,a.example,DIRECT\n"; }
    RecordingSink sink;
    RuleBook book(path, sink);
    EXPECT_EQ(book.load(), std::vector<std::string>{"LINE 2: UNKNOWN RULE KIND: BROKEN LINE"});

    auto before = book.current();
    ASSERT_EQ(before->match(named("a.example")), 0u);
    before->countHit(0);

    ASSERT_TRUE(book.append(rule("DOMAIN-SUFFIX,b.example,BLOCK")));
    EXPECT_EQ(fileText(path),
              "# mine\nBROKEN LINE\nDOMAIN,a.example,DIRECT\n"
              "DOMAIN-SUFFIX,b.example,BLOCK\n");
    auto after = book.current();
    EXPECT_EQ(before->size(), 1u);  // a set already taken stays as it was
    EXPECT_EQ(after->match(named("x.b.example")), 1u);
    EXPECT_EQ(after->hits(0), 1u);

    ASSERT_TRUE(book.move(1, true));
    EXPECT_EQ(book.current()->hits(1), 1u);  // the count followed its rule
    EXPECT_FALSE(book.remove(5));
    ASSERT_TRUE(book.remove(0));
    EXPECT_EQ(fileText(path), "# mine\nBROKEN LINE\nDOMAIN,a.example,DIRECT\n");
    EXPECT_TRUE(sink.messages.empty());
}

TEST(RuleBook, AFailedSaveLeavesTheListAsItWas) {
    std::string dir = std::string(std::getenv("HOME")) + "/gone";
    RecordingSink sink;
    RuleBook book(rulesPath(dir), sink);  // its folder does not exist: every save fails
    book.load();
    EXPECT_FALSE(book.append(rule("MATCH,DIRECT")));
    EXPECT_EQ(sink.messages.size(), 1u);
    EXPECT_TRUE(book.current()->empty());
    EXPECT_TRUE(book.file().lines().empty());
}
