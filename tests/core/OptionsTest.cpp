// options.ini's options in the settings object: defaults for a missing or damaged file or
// value, writes that never lose the file's other lines.

#include <gtest/gtest.h>

#include <filesystem>

#include "OptionsFileFixture.h"
#include "core/MessageSink.h"
#include "core/Options.h"
#include "core/Settings.h"
#include "support/MessageSinks.h"

using namespace orq;

namespace {

using Sink = orq::test::CollectingSink;

class OptionsTest : public test::OptionsFileFixture {
protected:
    void SetUp() override {
        OptionsFileFixture::SetUp();
        m_settings.installDir = m_dir;
    }

    Settings m_settings;
    Sink m_sink;
};

}  // namespace

TEST_F(OptionsTest, MissingDamagedOrOddValuesGiveTheDefault) {
    const char* const files[] = {nullptr, "", "\x01\x02garbage\xff\n",
                                 "resolve_names_through_chain=yes\n",
                                 "resolve_names_through_chain=2\n"};
    for (const char* f : files) {
        SCOPED_TRACE(f ? f : "(no file)");
        std::filesystem::remove(path());
        if (f) write(f);
        m_settings.resolveNamesThroughChain = 1;
        loadOptions(m_settings);
        EXPECT_EQ(m_settings.resolveNamesThroughChain.load(), 0);
    }
    write("resolve_names_through_chain=1\n");
    loadOptions(m_settings);
    EXPECT_EQ(m_settings.resolveNamesThroughChain.load(), 1);
}

TEST_F(OptionsTest, SaveKeepsTheOtherLinesAndCreatesAMissingFile) {
    m_settings.resolveNamesThroughChain = 1;
    ASSERT_TRUE(saveOptions(m_settings, m_sink));
    EXPECT_EQ(read(), "resolve_names_through_chain=1\nresolve_names_for_rules=0\n");
    write("# mine\nsource_health_days=3\nresolve_names_through_chain=1\n");
    m_settings.resolveNamesThroughChain = 0;
    ASSERT_TRUE(saveOptions(m_settings, m_sink));
    EXPECT_EQ(read(),
              "# mine\nsource_health_days=3\nresolve_names_through_chain=0\n"
              "resolve_names_for_rules=0\n");
    EXPECT_EQ(m_sink.messages, "");
}

TEST_F(OptionsTest, AFileThatCannotBeReadIsNotReplaced) {
    makeUnreadable();
    m_settings.resolveNamesThroughChain = 1;
    EXPECT_FALSE(saveOptions(m_settings, m_sink));
    EXPECT_EQ(m_sink.messages.rfind("ERROR: FILE OPEN ERROR ", 0), 0u) << m_sink.messages;
    expectUnreadableFileKept();
}
