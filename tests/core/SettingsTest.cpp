#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <variant>

#include "core/BinaryFile.h"
#include "core/MessageSink.h"
#include "core/Settings.h"
#include "core/SettingsTable.h"
#include "platform/Autostart.h"
#include "platform/SecretBox.h"

namespace fs = std::filesystem;

namespace orq {
namespace {

// The file layout as a table of (field, width, default number, default text); width 0 = text.
struct LayoutRow {
    int field;
    int width;
    uint32_t number;
    const char* text;
};
const LayoutRow kLayout[] = {
    {1, 4, 20, nullptr},
    {2, 4, 20, nullptr},
    {3, 4, 800, nullptr},
    {4, 4, 400, nullptr},
    {5, 4, 1, nullptr},
    {6, 4, 190, nullptr},
    {7, 1, 1, nullptr},
    {8, 1, 1, nullptr},
    {9, 1, 1, nullptr},
    {10, 1, 1, nullptr},
    {11, 1, 1, nullptr},
    {12, 1, 1, nullptr},
    {13, 1, 1, nullptr},
    {14, 1, 1, nullptr},
    {15, 1, 0, nullptr},
    {16, 1, 0, nullptr},
    {17, 0, 0, "0.0.0.0"},
    {18, 0, 0, ""},
    {19, 0, 0, ""},
    {20, 4, 0, nullptr},
    {21, 4, 1, nullptr},
    {22, 4, 7, nullptr},
    {23, 4, 16000, nullptr},
    {24, 1, 1, nullptr},
    {25, 1, 1, nullptr},
    {26, 1, 1, nullptr},
    {27, 1, 1, nullptr},
    {28, 1, 1, nullptr},
    {29, 1, 0, nullptr},
    {30, 4, 10, nullptr},
    {31, 4, 0x0000AAFF, nullptr},
    {32, 4, 0x0064FFFF, nullptr},
    {33, 4, 0x0064FF64, nullptr},
    {34, 4, 0x000000FF, nullptr},
    {35, 4, 0x00FF6000, nullptr},
    {36, 1, 1, nullptr},
    {37, 1, 1, nullptr},
    {38, 1, 0, nullptr},
    {39, 1, 1, nullptr},
    {40, 1, 1, nullptr},
    {41, 1, 0, nullptr},
    {42, 1, 1, nullptr},
    {43, 1, 0, nullptr},
    {44, 1, 1, nullptr},
    {45, 0, 0, "http://"},
    {46, 0, 0, "http://"},
    {47, 1, 0, nullptr},
    {48, 0, 0, ""},
    {49, 0, 0, ""},
    {50, 0, 0, ""},
    {51, 4, 80, nullptr},
    {52, 1, 1, nullptr},
    {53, 1, 0, nullptr},
    {54, 1, 0, nullptr},
    {55, 1, 0, nullptr},
    {56, 1, 1, nullptr},
    {57, 1, 1, nullptr},
    {58, 2, 3, nullptr},
    {59, 1, 1, nullptr},
    {60, 2, 2, nullptr},
    {61, 4, 5, nullptr},
    {62, 4, 10, nullptr},
    {63, 0, 0, "Orvandelquistram"},
    {64, 4, 8080, nullptr},
    {65, 1, 1, nullptr},
    {66, 1, 1, nullptr},
    {67, 1, 1, nullptr},
    {68, 1, 1, nullptr},
    {69, 1, 1, nullptr},
    {70, 1, 1, nullptr},
    {71, 1, 1, nullptr},
    {72, 1, 1, nullptr},
    {73, 1, 1, nullptr},
    {74, 1, 0, nullptr},
    {75, 4, 15000, nullptr},
    {76, 1, 0, nullptr},
    {77, 1, 0, nullptr},
    {78, 1, 0, nullptr},
    {79, 1, 1, nullptr},
    {80, 1, 0, nullptr},
    {81, 0, 0, ""},
    {82, 0, 0, ""},
    {83, 0, 0, ""},
    {84, 0, 0, ""},
    {85, 4, 3, nullptr},
    {86, 1, 0, nullptr},
    {87, 1, 1, nullptr},
    {88, 1, 0, nullptr},
    {89, 4, 0x00050000, nullptr},
    {90, 4, 64, nullptr},
    {91, 1, 0, nullptr},
    {92, 1, 0, nullptr},
    {93, 4, 0x00060000, nullptr},
    {94, 4, 64, nullptr},
    {95, 0, 0, ""},
    {96, 0, 0, "http://"},
    {97, 0, 0, "0"},
    {98, 0, 0, "1"},
    {99, 0, 0, "2"},
    {100, 0, 0, "4"},
    {101, 0, 0, "0"},
    {102, 0, 0, ""},
    {103, 0, 0, ""},
    {104, 0, 0, "0"},
    {105, 0, 0, ""},
    {106, 0, 0, ""},
    {107, 0, 0, "0"},
    {108, 0, 0, "0"},
    {109, 1, 1, nullptr},
    {110, 1, 1, nullptr},
    {111, 1, 1, nullptr},
    {112, 1, 2, nullptr},
    {113, 1, 4, nullptr},
    {114, 1, 1, nullptr},
    {115, 1, 0, nullptr},
    {116, 1, 0, nullptr},
    {117, 0, 0, ""},
    {118, 1, 0, nullptr},
};

using Value = std::variant<uint32_t, std::string>;

// settings.dat bytes built from the table, with some fields replaced.
std::string buildFile(const std::map<int, Value>& overrides = {},
                      std::string_view header = kSettingsHeader) {
    BinaryWriter w;
    w.header(header);
    for (const auto& row : kLayout) {
        auto it = overrides.find(row.field);
        if (row.width == 0) {
            w.text(it != overrides.end() ? std::get<std::string>(it->second) : row.text);
            continue;
        }
        uint32_t v = it != overrides.end() ? std::get<uint32_t>(it->second) : row.number;
        if (row.width == 1) w.u8(static_cast<uint8_t>(v));
        if (row.width == 2) w.u16(static_cast<uint16_t>(v));
        if (row.width == 4) w.u32(v);
    }
    return w.take();
}

// Offset just past a field in a file of default texts.
size_t endOfField(int field) {
    size_t end = 24;
    for (const auto& row : kLayout) {
        end += row.width ? row.width : 4 + std::string_view(row.text).size();
        if (row.field == field) break;
    }
    return end;
}

struct RecordingSink : MessageSink {
    std::vector<std::pair<std::string, std::string>> messages;
    void showMessage(const std::string& title, const std::string& text) override {
        messages.emplace_back(title, text);
    }
};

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

TEST_F(SettingsTest, DefaultsFileIsByteExact) {
    settings.applyDefaults();
    std::string expected = buildFile();
    ASSERT_EQ(expected.size(), 358u);
    EXPECT_EQ(settings.saveToBytes(), expected);
    ASSERT_TRUE(settings.save(sink));
    EXPECT_EQ(readFile(settings.filePath()), expected);
    EXPECT_TRUE(sink.messages.empty());
    EXPECT_EQ(autostart.calls, std::vector<bool>{true});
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
    ASSERT_TRUE(settings.loadFromBytes(
        buildFile({{19, std::string("plain-tunnel")}, {106, std::string("a;b;")}})));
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
    ASSERT_TRUE(settings.loadFromBytes(buildFile({{49, foreign}, {106, list}})));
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
        int field;
        uint32_t stored;
        int64_t loaded;
    } cases[] = {
        {6, 100, 190},
        {6, 189, 190},
        {6, 190, 190},
        {6, 500, 500},
        {6, static_cast<uint32_t>(-5), 190},
        {21, 4, 1},
        {21, 0, 0},
        {21, 3, 3},
        {21, 0xFFFFFFFFu, 1},
    };
    for (const auto& c : cases) {
        Settings s;
        ASSERT_TRUE(s.loadFromBytes(buildFile({{c.field, c.stored}})));
        int64_t got = c.field == 6 ? s.splitterPosition.load() : s.checkerThreads.load();
        EXPECT_EQ(got, c.loaded) << "field " << c.field << " stored " << c.stored;
    }
}

TEST_F(SettingsTest, TextWithZeroByteEndsThereAndNextFieldIsRead) {
    std::string name("Abc\0def", 7);
    ASSERT_TRUE(settings.loadFromBytes(buildFile({{63, name}, {64, 3128u}})));
    EXPECT_EQ(settings.mainChainName.get(), "Abc");
    EXPECT_EQ(settings.listenPort.load(), 3128u);
    EXPECT_EQ(settings.logRequests.load(), 1);
}

TEST_F(SettingsTest, TruncatedFilesTakeDefaultsForTheFieldsTheyLack) {
    const std::string full = buildFile({{1, 77u}, {7, 0u}, {64, 3128u}, {118, 9u}});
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
        EXPECT_EQ(s.windowLeft.load(), cut >= endOfField(1) ? 77 : 20) << cut;
        EXPECT_EQ(s.acceptLocalOnly.load(), cut >= endOfField(7) ? 0 : 1) << cut;
        EXPECT_EQ(s.listenPort.load(), cut >= endOfField(64) ? 3128u : 8080u) << cut;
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
    const std::string full = buildFile({{7, 0u}, {64, 3128u}, {63, std::string("MINE")}});
    const struct {
        const char* where;
        size_t cut;
        uint8_t acceptLocalOnly;
        uint32_t listenPort;
    } kCuts[] = {
        {"after the header", 24, 1, 8080},
        {"inside a number", endOfField(3) - 2, 1, 8080},
        {"before ACCEPT LOCAL REQUESTS ONLY", endOfField(6), 1, 8080},
        {"after ACCEPT LOCAL REQUESTS ONLY", endOfField(7), 0, 8080},
        {"inside a text's length", endOfField(16) + 2, 0, 8080},
        {"inside a text", endOfField(62) + 6, 0, 8080},
        {"after the listen port", endOfField(64), 0, 3128},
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
    std::string bytes = buildFile({{7, 0u}});
    // Field 17's length claims more than is left.
    const size_t at = endOfField(16);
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
    writeFile(buildFile({{64, 3128u}}, "ORVANDELQUISTRAM 1.DAT1"));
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
        ASSERT_TRUE(s.loadFromBytes(buildFile({{81, std::string(c.system)},
                                               {82, std::string(c.browser)},
                                               {80, c.custom},
                                               {83, std::string("custom agent")}})));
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

// Each named setting reads the field of settings.dat its entry names, starts at that field's
// default, and that default lies within the range the pages correct into.
TEST_F(SettingsTest, NamedSettingsMatchTheFileLayout) {
    std::set<std::string_view> names;
    for (const SettingInfo& setting : settingsTable()) {
        EXPECT_TRUE(names.insert(setting.name).second) << setting.name;
        if (setting.field == 0) continue;  // options.ini
        const LayoutRow* row = nullptr;
        for (const auto& r : kLayout)
            if (r.field == setting.field) row = &r;
        ASSERT_TRUE(row) << setting.name;
        const auto def = settingDefault(setting.field);
        ASSERT_TRUE(def) << setting.name;
        Value given;
        if (row->width == 0) {
            EXPECT_EQ(std::get<std::string>(*def), row->text) << setting.name;
            given = std::string("a value of ") + std::string(setting.name);
        } else {
            EXPECT_EQ(std::get<int64_t>(*def), int64_t(row->number)) << setting.name;
            if (setting.kind == SettingKind::Number) {
                // The tunnel port starts at 0, none set; the checker page's APPLY makes it 1.
                if (setting.name != "tunnel_port") {
                    EXPECT_EQ(correctSetting(setting, row->number), int64_t(row->number))
                        << setting.name;
                }
                given = uint32_t(row->number == uint32_t(setting.upper) ? setting.lower
                                                                        : setting.upper);
            } else {
                given = uint32_t(row->number ? 0 : 1);
            }
        }
        ASSERT_TRUE(settings.loadFromBytes(buildFile({{setting.field, given}}))) << setting.name;
        const SettingValue read = readSetting(settings, setting);
        if (row->width == 0)
            EXPECT_EQ(std::get<std::string>(read), std::get<std::string>(given)) << setting.name;
        else
            EXPECT_EQ(std::get<int64_t>(read), int64_t(std::get<uint32_t>(given))) << setting.name;
    }
    EXPECT_TRUE(findSetting("listen_port"));
    EXPECT_FALSE(findSetting("window_left"));  // the window's own state is no user setting
    EXPECT_EQ(correctSetting("listen_port", 0), 1);
    EXPECT_EQ(correctSetting("listen_port", 70000), 65535);
}

}  // namespace
}  // namespace orq
