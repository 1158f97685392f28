#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <type_traits>
#include <variant>

#include "core/BinaryFile.h"
#include "core/MessageSink.h"
#include "core/Settings.h"
#include "core/SettingsTable.h"
#include "platform/Autostart.h"
#include "platform/SecretBox.h"
#include "support/MessageSinks.h"

namespace fs = std::filesystem;

namespace orq {
namespace {

using Value = std::variant<uint32_t, std::string>;

// Bytes of a field's number in settings.dat; 0 for a text.
size_t widthOf(const SettingInfo& setting) {
    return std::visit(
        [](auto member) -> size_t {
            using Field = std::remove_cvref_t<decltype(Settings().*member)>;
            if constexpr (std::is_same_v<Field, GuardedText>)
                return 0;
            else
                return sizeof(typename Field::value_type);
        },
        setting.member);
}

// settings.dat bytes of the defaults, with some fields replaced.
std::string buildFile(const std::map<std::string_view, Value>& overrides = {},
                      std::string_view header = kSettingsHeader) {
    BinaryWriter w;
    w.header(header);
    for (const SettingInfo& setting : settingsTable()) {
        if (setting.field == 0) break;
        auto it = overrides.find(setting.name);
        const SettingValue def = settingDefault(setting);
        const size_t width = widthOf(setting);
        if (width == 0) {
            w.text(it != overrides.end() ? std::get<std::string>(it->second)
                                         : std::get<std::string>(def));
            continue;
        }
        uint32_t v = it != overrides.end() ? std::get<uint32_t>(it->second)
                                           : static_cast<uint32_t>(std::get<int64_t>(def));
        if (width == 1) w.u8(static_cast<uint8_t>(v));
        if (width == 2) w.u16(static_cast<uint16_t>(v));
        if (width == 4) w.u32(v);
    }
    return w.take();
}

// Offset just past a setting's field in a file of default texts.
size_t endOfField(std::string_view name) {
    size_t end = 24;
    for (const SettingInfo& setting : settingsTable()) {
        const size_t width = widthOf(setting);
        end += width ? width : 4 + std::get<std::string>(settingDefault(setting)).size();
        if (setting.name == name) break;
    }
    return end;
}

using orq::test::RecordingSink;

struct FakeAutostart : platform::Autostart {
    std::vector<bool> calls;
    bool set(bool enabled) override {
        calls.push_back(enabled);
        return true;
    }
};

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/orq-settings-XXXXXX";
        m_dir = ::mkdtemp(tmpl);
        platform::setSecretKeyPath(m_dir + "/key/secret.key");
        settings.installDir = m_dir;
        settings.setAutostart(&autostart);
    }
    void TearDown() override {
        platform::setSecretKeyPath("");
        fs::remove_all(m_dir);
    }
    void writeFile(const std::string& bytes) {
        std::ofstream(settings.filePath(), std::ios::binary) << bytes;
    }
    std::string readFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string m_dir;
    Settings settings;
    RecordingSink sink;
    FakeAutostart autostart;
};

std::string fixture(const char* name) {
    std::ifstream in(std::string(ORQ_TEST_FIXTURES "/core/") + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(SettingsTest, DefaultsFileIsByteExact) {
    settings.applyDefaults();
    // As an earlier version of this program wrote it.
    const std::string expected = fixture("settings-defaults.dat");
    ASSERT_EQ(expected.size(), 358u);
    EXPECT_EQ(buildFile(), expected);
    EXPECT_EQ(settings.saveToBytes(), expected);
    ASSERT_TRUE(settings.save(sink));
    EXPECT_EQ(readFile(settings.filePath()), expected);
    EXPECT_TRUE(sink.messages.empty());
    EXPECT_EQ(autostart.calls, std::vector<bool>{true});
}

// settings.dat as an earlier version of this program wrote it, every field at a value of its
// own: one-byte numbers 100 + the field number, wider numbers 1000 + the field number, texts
// "text " and the field number; the checker threads 2, the three passwords empty.
TEST_F(SettingsTest, FileOfAnEarlierVersionReadsAndWritesBackByteForByte) {
    const std::string bytes = fixture("settings-every-field.dat");
    ASSERT_EQ(bytes.size(), 490u);
    ASSERT_EQ(settings.parseBytes(bytes), ParseResult::Whole);
    EXPECT_EQ(settings.windowLeft.load(), 1001);
    EXPECT_EQ(settings.splitterPosition.load(), 1006);
    EXPECT_EQ(settings.acceptLocalOnly.load(), 107);
    EXPECT_EQ(settings.tunnelHost.get(), "text 17");
    EXPECT_EQ(settings.tunnelPort.load(), 1020u);
    EXPECT_EQ(settings.checkerThreads.load(), 2u);
    EXPECT_EQ(settings.checkerPort.load(), 1051u);
    EXPECT_EQ(settings.chainAttempts.load(), 1058);
    EXPECT_EQ(settings.mainChainName.get(), "text 63");
    EXPECT_EQ(settings.listenPort.load(), 1064u);
    EXPECT_EQ(settings.logLimit.load(), 1075u);
    EXPECT_EQ(settings.checkDays.load(), 1094u);
    EXPECT_EQ(settings.sourceDefaultPorts.get(), "text 108");
    EXPECT_EQ(settings.exportFields.get(), "text 117");
    EXPECT_EQ(settings.reservedByte3.load(), 218);
    // Every field of the table at its place in the file.
    for (const SettingInfo& setting : settingsTable()) {
        if (setting.field == 0) continue;  // options.ini
        const SettingValue read = readSetting(settings, setting);
        const int no = setting.field;
        if (setting.kind == SettingKind::Secret || setting.kind == SettingKind::SecretList)
            EXPECT_EQ(std::get<std::string>(read), "") << setting.name;
        else if (widthOf(setting) == 0)
            EXPECT_EQ(std::get<std::string>(read), "text " + std::to_string(no)) << setting.name;
        else
            EXPECT_EQ(std::get<int64_t>(read), no == 21                ? 2
                                               : widthOf(setting) == 1 ? 100 + no
                                                                       : 1000 + no)
                << setting.name;
    }
    EXPECT_EQ(settings.saveToBytes(), bytes);
}

// Settings declares its stored fields in file order: the table, which gives their numbers,
// walks them in the same order, so no entry reads another field's member.
TEST(SettingsTableTest, StoredFieldsFollowTheDeclarationOrder) {
    const Settings s;
    const auto* base = reinterpret_cast<const char*>(&s);
    std::ptrdiff_t last = -1;
    for (const SettingInfo& setting : settingsTable()) {
        if (setting.field == 0) break;
        const std::ptrdiff_t at = std::visit(
            [&](auto member) { return reinterpret_cast<const char*>(&(s.*member)) - base; },
            setting.member);
        EXPECT_GT(at, last) << setting.name;
        last = at;
    }
}

TEST_F(SettingsTest, MissingFileAppliesDefaultsQuietly) {
    EXPECT_EQ(settings.listenPort.load(), 0u);
    EXPECT_FALSE(settings.load(sink));
    EXPECT_TRUE(sink.messages.empty());
    EXPECT_EQ(settings.listenPort.load(), 8080u);
    EXPECT_EQ(settings.mainChainName.get(), "Orvandelquistram");
    EXPECT_EQ(settings.colour2.load(), 0x0064FFFFu);
    EXPECT_EQ(autostart.calls, std::vector<bool>{true});
    EXPECT_FALSE(fs::exists(settings.filePath()));  // first written at shutdown
}

TEST_F(SettingsTest, SaveLoadSaveKeepsValuesAndBytes) {
    settings.applyDefaults();
    settings.windowLeft = -30;
    settings.splitterPosition = 250;
    settings.tunnelHost = "203.0.113.9";
    settings.tunnelPassword = "tunnel secret";
    settings.checkerPassword = "checker secret";
    settings.sourcePasswords = "first;;third;";
    settings.chainAttempts = 9;
    settings.failuresBeforeBad = 100;
    settings.colour5 = 0x00123456;
    settings.updateTime = 0x00170005;
    settings.exportFields = "IP,PORT";
    settings.reservedByte3 = 1;
    ASSERT_TRUE(settings.save(sink));
    std::string first = readFile(settings.filePath());
    for (const char* secret : {"tunnel secret", "checker secret", "first", "third"})
        EXPECT_EQ(first.find(secret), std::string::npos) << secret;

    Settings again;
    again.installDir = m_dir;
    ASSERT_TRUE(again.load(sink));
    EXPECT_EQ(again.windowLeft.load(), -30);
    EXPECT_EQ(again.splitterPosition.load(), 250);
    EXPECT_EQ(again.tunnelHost.get(), "203.0.113.9");
    EXPECT_EQ(again.tunnelPassword.get(), "tunnel secret");
    EXPECT_EQ(again.checkerPassword.get(), "checker secret");
    EXPECT_EQ(again.sourcePasswords.get(), "first;;third;");
    EXPECT_EQ(again.chainAttempts.load(), 9);
    EXPECT_EQ(again.failuresBeforeBad.load(), 100);
    EXPECT_EQ(again.colour5.load(), 0x00123456u);
    EXPECT_EQ(again.updateTime.load(), 0x00170005u);
    EXPECT_EQ(again.exportFields.get(), "IP,PORT");
    EXPECT_EQ(again.reservedByte3.load(), 1);
    EXPECT_EQ(again.saveToBytes(), first);
    EXPECT_TRUE(sink.messages.empty());

    // A changed password is sealed anew; the others keep their bytes.
    again.checkerPassword = "changed";
    std::string second = again.saveToBytes();
    EXPECT_NE(second, first);
    Settings third;
    ASSERT_TRUE(third.loadFromBytes(second));
    EXPECT_EQ(third.checkerPassword.get(), "changed");
    EXPECT_EQ(third.tunnelPassword.get(), "tunnel secret");
}

TEST_F(SettingsTest, PasswordsInTheClearAreAcceptedAndSealedOnSave) {
    ASSERT_TRUE(settings.loadFromBytes(buildFile({{"tunnel_password", std::string("plain-tunnel")},
                                                  {"source_passwords", std::string("a;b;")}})));
    EXPECT_EQ(settings.tunnelPassword.get(), "plain-tunnel");
    EXPECT_EQ(settings.sourcePasswords.get(), "a;b;");
    std::string saved = settings.saveToBytes();
    EXPECT_EQ(saved.find("plain-tunnel"), std::string::npos);
    Settings again;
    ASSERT_TRUE(again.loadFromBytes(saved));
    EXPECT_EQ(again.tunnelPassword.get(), "plain-tunnel");
    EXPECT_EQ(again.sourcePasswords.get(), "a;b;");
}

TEST_F(SettingsTest, PasswordSealedWithAnotherKeyIsKeptUnchanged) {
    platform::setSecretKeyPath(m_dir + "/other/secret.key");
    std::string foreign = platform::protectSecret("lost");
    std::string foreignItem = platform::protectSecret("item");
    platform::setSecretKeyPath(m_dir + "/key/secret.key");
    std::string list = "x;" + foreignItem + ";";
    ASSERT_TRUE(settings.loadFromBytes(
        buildFile({{"checker_password", foreign}, {"source_passwords", list}})));
    EXPECT_EQ(settings.checkerPassword.get(), "");
    EXPECT_EQ(settings.sourcePasswords.get(), "x;;");
    std::string saved = settings.saveToBytes();
    EXPECT_NE(saved.find(foreign), std::string::npos);
    EXPECT_NE(saved.find(foreignItem), std::string::npos);

    // Once the user types a new password, it replaces the unreadable one.
    settings.checkerPassword = "new";
    saved = settings.saveToBytes();
    EXPECT_EQ(saved.find(foreign), std::string::npos);

    // With a source removed, the unreadable item no longer knows its source and is dropped
    // rather than handed to another one.
    settings.sourcePasswords = ";";
    saved = settings.saveToBytes();
    EXPECT_EQ(saved.find(foreignItem), std::string::npos);
    Settings again;
    ASSERT_TRUE(again.loadFromBytes(saved));
    EXPECT_EQ(again.sourcePasswords.get(), ";");
}

TEST_F(SettingsTest, CorrectionsWhileReading) {
    const struct {
        std::string_view name;
        uint32_t stored;
        int64_t loaded;
    } cases[] = {
        {"splitter_position", 100, 190},
        {"splitter_position", 189, 190},
        {"splitter_position", 190, 190},
        {"splitter_position", 500, 500},
        {"splitter_position", static_cast<uint32_t>(-5), 190},
        {"checker_threads", 4, 1},
        {"checker_threads", 0, 0},
        {"checker_threads", 3, 3},
        {"checker_threads", 0xFFFFFFFFu, 1},
    };
    for (const auto& c : cases) {
        Settings s;
        ASSERT_TRUE(s.loadFromBytes(buildFile({{c.name, c.stored}})));
        EXPECT_EQ(readSetting(s, *lookUpSetting(c.name)), SettingValue(c.loaded))
            << c.name << " stored " << c.stored;
    }
}

TEST_F(SettingsTest, TextWithZeroByteEndsThereAndNextFieldIsRead) {
    std::string name("Abc\0def", 7);
    ASSERT_TRUE(
        settings.loadFromBytes(buildFile({{"main_chain_name", name}, {"listen_port", 3128u}})));
    EXPECT_EQ(settings.mainChainName.get(), "Abc");
    EXPECT_EQ(settings.listenPort.load(), 3128u);
    EXPECT_EQ(settings.logRequests.load(), 1);
}

TEST_F(SettingsTest, TruncatedFilesTakeDefaultsForTheFieldsTheyLack) {
    const std::string full = buildFile({{"window_left", 77u},
                                        {"accept_local_only", 0u},
                                        {"listen_port", 3128u},
                                        {"reserved_byte3", 9u}});
    for (size_t cut = 0; cut < full.size(); ++cut) {
        Settings s;  // all zeros, as at start-up
        s.listenPort = 1;
        s.reservedByte3 = 2;
        const ParseResult result = s.parseBytes(std::string_view(full).substr(0, cut));
        // A header cut after its 23 characters still reads as the right text.
        EXPECT_EQ(result, cut >= 23 ? ParseResult::Incomplete : ParseResult::Wrong) << cut;
        if (result == ParseResult::Wrong) {
            EXPECT_EQ(s.listenPort.load(), 1u) << cut;  // nothing changed
            continue;
        }
        EXPECT_EQ(s.windowLeft.load(), cut >= endOfField("window_left") ? 77 : 20) << cut;
        EXPECT_EQ(s.acceptLocalOnly.load(), cut >= endOfField("accept_local_only") ? 0 : 1) << cut;
        EXPECT_EQ(s.listenPort.load(), cut >= endOfField("listen_port") ? 3128u : 8080u) << cut;
        EXPECT_EQ(s.reservedByte3.load(), 0) << cut;
        EXPECT_EQ(s.mainChainName.get(), "Orvandelquistram") << cut;
    }
    Settings s;
    ASSERT_EQ(s.parseBytes(full), ParseResult::Whole);
    EXPECT_EQ(s.reservedByte3.load(), 9);
    // Bytes after the last field are no cut.
    EXPECT_EQ(s.parseBytes(full + "extra"), ParseResult::Whole);
}

TEST_F(SettingsTest, CutFileIsReportedKeptAndSavedBackWhole) {
    const std::string full = buildFile({{"accept_local_only", 0u},
                                        {"listen_port", 3128u},
                                        {"main_chain_name", std::string("MINE")}});
    const struct {
        const char* where;
        size_t cut;
        uint8_t acceptLocalOnly;
        uint32_t listenPort;
    } kCuts[] = {
        {"after the header", 24, 1, 8080},
        {"inside a number", endOfField("window_width") - 2, 1, 8080},
        {"before ACCEPT LOCAL REQUESTS ONLY", endOfField("splitter_position"), 1, 8080},
        {"after ACCEPT LOCAL REQUESTS ONLY", endOfField("accept_local_only"), 0, 8080},
        {"inside a text's length", endOfField("tunnel_type") + 2, 0, 8080},
        {"inside a text", endOfField("change_every_requests") + 6, 0, 8080},
        {"after the listen port", endOfField("listen_port"), 0, 3128},
        {"one byte short", full.size() - 1, 0, 3128},
    };
    for (const auto& c : kCuts) {
        SCOPED_TRACE(c.where);
        fs::remove(settings.filePath() + ".bad");
        sink.messages.clear();
        writeFile(full.substr(0, c.cut));
        Settings s;
        s.installDir = m_dir;
        s.setAutostart(&autostart);
        EXPECT_TRUE(s.load(sink));
        EXPECT_EQ(s.acceptLocalOnly.load(), c.acceptLocalOnly);
        EXPECT_EQ(s.listenPort.load(), c.listenPort);
        ASSERT_EQ(sink.messages.size(), 1u);
        EXPECT_EQ(sink.messages[0].first, "WARNING");
        EXPECT_EQ(sink.messages[0].second,
                  "SETTINGS.DAT ENDS TOO EARLY: THE SETTINGS IT LACKS TAKE THEIR DEFAULTS.\n"
                  "THE FILE WAS KEPT AS " +
                      settings.filePath() + ".bad");
        EXPECT_EQ(readFile(settings.filePath() + ".bad"), full.substr(0, c.cut));
        // The file stays in place until the save writes it whole.
        EXPECT_EQ(readFile(settings.filePath()), full.substr(0, c.cut));
        ASSERT_TRUE(s.save(sink));
        Settings again;
        ASSERT_EQ(again.parseBytes(readFile(settings.filePath())), ParseResult::Whole);
        EXPECT_EQ(again.acceptLocalOnly.load(), c.acceptLocalOnly);
        EXPECT_EQ(readFile(settings.filePath() + ".bad"), full.substr(0, c.cut));
    }
    EXPECT_TRUE(autostart.calls.empty());
}

TEST_F(SettingsTest, TextLongerThanTheFileEndsReading) {
    std::string bytes = buildFile({{"accept_local_only", 0u}});
    // The tunnel host's length claims more than is left.
    const size_t at = endOfField("tunnel_type");
    bytes[at] = '\xff';
    bytes[at + 1] = '\xff';
    Settings s;
    s.tunnelHost = "before";
    s.listenPort = 1;
    ASSERT_EQ(s.parseBytes(bytes), ParseResult::Incomplete);
    EXPECT_EQ(s.acceptLocalOnly.load(), 0);
    EXPECT_EQ(s.tunnelHost.get(), "0.0.0.0");
    EXPECT_EQ(s.listenPort.load(), 8080u);
}

TEST_F(SettingsTest, WrongHeaderIsReportedAndTheFileKept) {
    writeFile(buildFile({{"listen_port", 3128u}}, "ORVANDELQUISTRAM 1.DAT1"));
    ASSERT_TRUE(settings.loadFromBytes(buildFile()));
    settings.listenPort = 4444;
    EXPECT_FALSE(settings.load(sink));
    EXPECT_EQ(settings.listenPort.load(), 4444u);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].first, "ERROR");
    EXPECT_EQ(sink.messages[0].second,
              "WRONG SETTINGS.DAT\nTHE FILE WAS KEPT AS " + settings.filePath() + ".bad");
    EXPECT_TRUE(fs::exists(settings.filePath() + ".bad"));
    EXPECT_FALSE(fs::exists(settings.filePath()));
    EXPECT_TRUE(autostart.calls.empty());
}

TEST_F(SettingsTest, FailedFirstLoadGivesDefaultsNotZeros) {
    writeFile("NOT A SETTINGS FILE AT ALL");
    EXPECT_FALSE(settings.load(sink));
    EXPECT_EQ(settings.listenPort.load(), 8080u);
    EXPECT_EQ(settings.chainTimeout.load(), 10u);
    EXPECT_EQ(settings.mainChainName.get(), "Orvandelquistram");
    EXPECT_TRUE(autostart.calls.empty());  // the user's choice is in the kept file
    EXPECT_EQ(sink.messages.size(), 1u);
}

TEST_F(SettingsTest, UnreadableFileIsReportedWithItsErrorCode) {
    fs::create_directory(settings.filePath());  // opens, but cannot be read
    EXPECT_FALSE(settings.load(sink));
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].first, "ERROR");
    // The file's path on the second line, then where it was kept.
    EXPECT_EQ(sink.messages[0].second.rfind("FILE OPEN ERROR 21\n" + settings.filePath() + "\n", 0),
              0u)
        << sink.messages[0].second;
}

TEST_F(SettingsTest, SaveFailureIsReported) {
    settings.installDir = m_dir + "/missing";
    EXPECT_FALSE(settings.save(sink));
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].second, "FILE OPEN ERROR 2\n" + settings.filePath());
}

TEST_F(SettingsTest, UserAgentRebuiltAfterLoading) {
    const struct {
        const char* system;
        const char* browser;
        uint32_t custom;
        const char* expected;
    } cases[] = {
        {"WINDOWS VISTA", "INTERNET EXPLORER 8.0", 0,
         "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.0)"},
        {"NONE", "INTERNET EXPLORER 8.0", 0, "Mozilla/4.0 (compatible; MSIE 8.0; )"},
        {"MAC OS", "FIREFOX 3.6", 0,
         "Mozilla/5.0 (Macintosh; U; Intel Mac OS X; en) Gecko/20100505 Firefox/3.6.3"},
        {"WINDOWS 98", "INTERNET EXPLORER 5.5", 0,
         "Mozilla/4.0 (compatible; INTERNET EXPLORER 5.5; WINDOWS 98)"},
        {"LINUX", "MY BROWSER", 0, "Mozilla/4.0 (compatible; MY BROWSER; X11; Linux i686; en)"},
        {"LINUX", "OPERA 10.6", 1, "custom agent"},
    };
    for (const auto& c : cases) {
        Settings s;
        ASSERT_TRUE(
            s.loadFromBytes(buildFile({{"system_name", std::string(c.system)},
                                       {"browser_name", std::string(c.browser)},
                                       {"custom_user_agent", c.custom},
                                       {"custom_user_agent_text", std::string("custom agent")}})));
        EXPECT_EQ(s.effectiveUserAgent.get(), c.expected) << c.system << " / " << c.browser;
    }
}

TEST(UserAgent, PageCompositionDiffersFromTheRebuild) {
    EXPECT_EQ(composeUserAgent("MAC OS", "FIREFOX 3.6"),
              "Mozilla/5.0 (Macintosh; U; Intel Mac OS X; en) Gecko/20080701 Firefox/3.6.3");
    EXPECT_EQ(composeUserAgent("NONE", "OPERA 10.6"), "Opera/10.60 (NONE; U; en)");
    EXPECT_EQ(composeUserAgent("WINDOWS XP", "INTERNET EXPLORER 8.0"),
              "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 5.1)");
    EXPECT_EQ(composeUserAgent("MAC OS", "SOMETHING"),
              "Mozilla/5.0 (Macintosh; U; Intel Mac OS X; en) SOMETHING");
}

// Each named setting starts within the range the pages correct into, and a value given by
// name is what the next save writes.
TEST_F(SettingsTest, NamedSettingsKeepTheirRangesAndReachTheFile) {
    std::set<std::string_view> names;
    for (const SettingInfo& setting : settingsTable()) {
        EXPECT_TRUE(names.insert(setting.name).second) << setting.name;
        if (!setting.byName) {
            EXPECT_FALSE(findSetting(setting.name)) << setting.name;
            continue;
        }
        EXPECT_EQ(findSetting(setting.name), &setting);
        const SettingValue def = settingDefault(setting);
        SettingValue given;
        if (const auto* n = std::get_if<int64_t>(&def)) {
            // The tunnel port starts at 0, none set; the checker page's APPLY makes it 1.
            if (setting.name != "tunnel_port") {
                EXPECT_EQ(correctSetting(setting, *n), *n) << setting.name;
            }
            given = *n == setting.upper ? setting.lower : setting.upper;
        } else {
            given = std::string("a value of ") + std::string(setting.name);
        }
        Settings s;
        s.applyDefaults();
        ASSERT_TRUE(writeSetting(s, setting, given)) << setting.name;
        Settings again;
        ASSERT_TRUE(again.loadFromBytes(s.saveToBytes())) << setting.name;
        if (setting.field == 0) continue;  // options.ini: OptionsTest
        EXPECT_EQ(readSetting(again, setting), given) << setting.name;
    }
    EXPECT_FALSE(findSetting("window_left"));  // the window's own state is no user setting
    EXPECT_EQ(correctSetting("listen_port", 0), 1);
    EXPECT_EQ(correctSetting("listen_port", 70000), 65535);
}

}  // namespace
}  // namespace orq
