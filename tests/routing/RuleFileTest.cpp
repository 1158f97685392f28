#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "RuleFixtures.h"
#include "core/MessageSink.h"
#include "routing/RuleFile.h"
#include "support/MessageSinks.h"

using namespace orq::routing;
using orq::test::RecordingSink;

namespace {

const char kFile[] =
    "# work first\n"
    "DOMAIN-SUFFIX,example.org,CHAIN:WORK\n"
    "\n"
    "FUTURE-KIND,x,DIRECT\n"
    "IP-CIDR,192.168.0.0/16,DIRECT\n"
    "MATCH,DEFAULT\n";

}  // namespace

TEST(RuleFile, KeepsCommentsAndBrokenLinesAndReportsTheBrokenOnes) {
    RuleFile file = RuleFile::parse(kFile);
    EXPECT_EQ(file.text(), kFile);
    ASSERT_EQ(file.rules().size(), 3u);
    EXPECT_EQ(ruleText(file.rules()[1]), "IP-CIDR,192.168.0.0/16,DIRECT");
    ASSERT_EQ(file.problems().size(), 1u);
    EXPECT_EQ(file.problems()[0], "LINE 4: UNKNOWN RULE KIND: FUTURE-KIND,x,DIRECT");
}

TEST(RuleFile, EditsByRulePositionLeaveEveryOtherLineInPlace) {
    RuleFile file = RuleFile::parse(kFile);
    std::string error;
    Rule block = *parseRule("DST-PORT,25,BLOCK", error);
    EXPECT_TRUE(file.move(1, true));  // the address rule above the domain rule
    EXPECT_FALSE(file.move(0, true));
    EXPECT_FALSE(file.move(2, false));
    EXPECT_TRUE(file.replace(2, block));
    EXPECT_FALSE(file.replace(3, block));
    file.append(*parseRule("MATCH,DIRECT", error));
    EXPECT_TRUE(file.remove(1));
    EXPECT_EQ(file.text(),
              "# work first\n"
              "IP-CIDR,192.168.0.0/16,DIRECT\n"
              "\n"
              "FUTURE-KIND,x,DIRECT\n"
              "DST-PORT,25,BLOCK\n"
              "MATCH,DIRECT\n");
}

TEST(RuleFile, SavesAndLoadsAndNeverOverwritesAFileItCouldNotRead) {
    std::string dir = std::getenv("HOME");
    std::string path = rulesPath(dir);
    RecordingSink sink;
    EXPECT_TRUE(RuleFile::load(path, sink).lines().empty());  // missing: an empty list
    ASSERT_TRUE(RuleFile::parse(kFile).save(path, sink));
    EXPECT_EQ(RuleFile::load(path, sink).text(), kFile);
    EXPECT_TRUE(sink.messages.empty());

    std::string folder = dir + "/folder-not-file";
    ASSERT_EQ(std::system(("mkdir -p " + folder).c_str()), 0);
    RuleFile unreadable = RuleFile::load(folder, sink);
    EXPECT_FALSE(unreadable.readable());
    EXPECT_EQ(sink.messages.size(), 1u);
    EXPECT_FALSE(unreadable.save(folder, sink));
}
