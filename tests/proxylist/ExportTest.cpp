// Export: field values, the text format with its separators, the HTML format byte for byte,
// and the dialog's field list rules.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "TestSupport.h"
#include "proxylist/ProxyListExport.h"

namespace orq {
namespace {

Proxy ordinary() {
    Proxy p;
    p.host = "1.2.3.4";
    p.port = 8080;
    p.state = kProxyGood;
    p.types = kTypeHttp | kTypeSocks5;
    p.anonymity = kAnonHigh;
    p.responseTime = 350;
    p.locationCode2 = "DE";
    p.locationName = "Germany";
    return p;
}

// Has a URL in place of a host and leaves port and state at their defaults, which export as 0 and
// UNKNOWN.
Proxy webProxy() {
    Proxy p;
    p.webUrl = "http://cgi.test/p?u=";
    p.kind = kKindWeb;
    p.types = kTypeCgi;
    return p;
}

ExportSettings settings(std::vector<int> fields, bool ipPort, int separator = 0) {
    ExportSettings s;
    s.fields = std::move(fields);
    s.ipPort = ipPort;
    s.separator = separator;
    return s;
}

TEST(ExportValues, EveryFieldAndTheIpPortRule) {
    Proxy p = ordinary();
    // Field numbers stand for, from 0 to 6: address, port, response time, types, anonymity,
    // location name and state.
    EXPECT_EQ(exportValues(p, settings({0, 1, 2, 3, 4, 5, 6}, false)),
              (std::vector<std::string>{"1.2.3.4", "8080", "350", "HTTP,SOCKS5", "HIGH ANONYMOUS",
                                        "Germany", "GOOD"}));
    // With ipPort set, fields 0 and 1 merge into one value, so three fields give two values.
    EXPECT_EQ(exportValues(p, settings({0, 1, 6}, true)),
              (std::vector<std::string>{"1.2.3.4:8080", "GOOD"}));
    Proxy w = webProxy();
    EXPECT_EQ(exportValues(w, settings({0, 1}, false)), (std::vector<std::string>{w.webUrl, "0"}));
    // A web proxy has no port to join, so the merged value is the bare URL without ":0".
    EXPECT_EQ(exportValues(w, settings({0, 1}, true)), (std::vector<std::string>{w.webUrl}));
}

TEST(ExportText, SeparatorsAndLines) {
    Proxy a = ordinary(), b = webProxy();
    std::vector<const Proxy*> proxies{&a, &b};
    EXPECT_EQ(exportText(proxies, settings({0, 1, 6}, false, 0)),
              "1.2.3.4\t8080\tGOOD\nhttp://cgi.test/p?u=\t0\tUNKNOWN\n");
    // The position in this table is the separator number stored in the settings, so reordering
    // would change the meaning of saved settings.
    const char* expected[kSeparatorCount] = {"\t", ";", "\"", "'", ",", "-", "|", "/", "\\"};
    for (int i = 0; i < kSeparatorCount; ++i)
        EXPECT_EQ(exportText({&a}, settings({0, 6}, false, i)),
                  std::string("1.2.3.4") + expected[i] + "GOOD\n");
    // The colon between address and port belongs to the merged value and does not follow the
    // chosen separator, here the semicolon.
    EXPECT_EQ(exportText({&a}, settings({0, 1, 6}, true, 1)), "1.2.3.4:8080;GOOD\n");
}

TEST(ExportHtml, ByteForByte) {
    Proxy a = ordinary(), b = webProxy();
    // Columns follow the order of the field list, so state comes first here.
    EXPECT_EQ(exportHtml({&a, &b}, settings({6, 0, 1}, false)),
              test::readFixture("export_state_ip_port.html"));
}

TEST(ExportHtml, MergedHeaderWithIpPort) {
    Proxy a = ordinary();
    std::string html = exportHtml({&a}, settings({0, 1, 6}, true));
    // The title cell spans the columns actually written: three fields with address and port merged
    // leave two.
    EXPECT_NE(html.find("\t<td colspan=\"2\" align=\"center\">PROXY LIST<br><br></td>\n"),
              std::string::npos);
    EXPECT_NE(html.find("\t<tr valign=\"top\">\n\t<td align=\"left\"> PROXY IP:PROXY PORT </td>\n"
                        "\t<td align=\"left\"> PROXY STATE </td>\n\t</tr>\n"),
              std::string::npos);
    EXPECT_NE(html.find(" \t<tr valign=\"top\"><td> 1.2.3.4:8080 </td><td> GOOD </td></tr>\n"),
              std::string::npos);
    // The port alone opens a row with the leading space too.
    std::string portFirst = exportHtml({&a}, settings({1, 0}, false));
    EXPECT_NE(portFirst.find(" \t<tr valign=\"top\"><td> 8080 </td><td> 1.2.3.4 </td></tr>\n"),
              std::string::npos);
}

// Covers the stored form of the field list, where a semicolon ends each number, and the rules by
// which the dialog edits that list.
TEST(ExportFields, StoredTextAndDialogRules) {
    EXPECT_EQ(parseExportFields("1;0;"), (std::vector<int>{1, 0}));
    // 9 is beyond the last field and x is no number. 3 would be a valid field, but no semicolon
    // closes it, so it is dropped as well.
    EXPECT_EQ(parseExportFields("0;9;x;5;3"), (std::vector<int>{0, 5}));  // bad ones dropped
    EXPECT_EQ(exportFieldsText({1, 0}), "1;0;");

    ExportFieldChoice choice(settings({}, false));
    EXPECT_FALSE(choice.canExport());
    choice.add({6, 2});
    // Fields added together are put in ascending order, so {6, 2} gives 2, 6. Adding 2 again below
    // changes nothing.
    EXPECT_EQ(choice.settings().fields, (std::vector<int>{2, 6}));  // list order
    choice.add({2});
    EXPECT_EQ(choice.settings().fields, (std::vector<int>{2, 6}));
    choice.setIpPort(true);
    // The merged form needs both address and port, so switching it on appends the missing 0 and 1
    // after the fields already chosen.
    EXPECT_EQ(choice.settings().fields, (std::vector<int>{2, 6, 0, 1}));
    EXPECT_TRUE(choice.settings().ipPort);
    choice.remove({1});
    // Taking away the port breaks the pair, so the merged form switches itself off while the
    // address stays as an ordinary field.
    EXPECT_FALSE(choice.settings().ipPort);
    EXPECT_EQ(exportFieldsText(choice.settings().fields), "2;6;0;");
}

TEST(ExportFile, NamesAndFormats) {
    // The ending must fit the format: .TXT is not an HTML ending, so .html is appended after it.
    // An ending that already fits is recognised in any letter case and kept as typed.
    EXPECT_EQ(exportFileName("LIST.TXT", 1), "LIST.TXT.html");
    EXPECT_EQ(exportFileName("list", 0), "list.txt");
    EXPECT_EQ(exportFileName("list.HTML", 1), "list.HTML");
    EXPECT_EQ(exportFileName("list.Txt", 0), "list.Txt");

    // The process id in the name keeps test runs going on at the same time out of each other's
    // directory.
    auto dir =
        std::filesystem::temp_directory_path() / ("orq_export_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    Proxy a = ordinary();
    std::string txt = (dir / "out.TXT").string();
    std::string html = (dir / "LIST.TXT.html").string();
    // No format is passed, so it follows from the file name: .TXT gives text and .html gives HTML
    // from the same settings.
    ASSERT_TRUE(writeExportFile(txt, {&a}, settings({0, 1}, false, 1)));
    ASSERT_TRUE(writeExportFile(html, {&a}, settings({0, 1}, false, 1)));
    EXPECT_EQ(test::readFile(txt), "1.2.3.4;8080\n");
    EXPECT_EQ(test::readFile(html).substr(0, 7), "<html>\n");
    std::filesystem::remove_all(dir);
    // The directory is gone by now, and a missing parent makes the export return false.
    EXPECT_FALSE(writeExportFile((dir / "missing" / "x.txt").string(), {&a}, settings({0}, false)));
}

}  // namespace
}  // namespace orq
