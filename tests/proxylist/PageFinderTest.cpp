// The finder's reading of a page: table form with its port, country and duplicate rules,
// the one-column IP:PORT form, the text form, and the source URL.

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "core/Addresses.h"
#include "proxylist/PageFinder.h"
#include "proxylist/ProxyListImport.h"

namespace orq {
namespace {

std::vector<std::string> hostPorts(const ProxyBatch& batch) {
    std::vector<std::string> out;
    for (const auto& p : batch.proxies()) out.push_back(p.host + ":" + std::to_string(p.port));
    return out;
}

SourceRule source(int ip, int port, int location, int mode = 0, std::string countries = "",
                  int defaultPort = 0) {
    FinderSource u;
    u.url = "http://127.0.0.1/x";
    u.ipColumn = std::to_string(ip);
    u.portColumn = std::to_string(port);
    u.locationColumn = std::to_string(location);
    u.countriesMode = std::to_string(mode);
    u.countries = std::move(countries);
    u.defaultPort = std::to_string(defaultPort);
    return SourceRule::from(u);
}

class PageFinder : public ::testing::Test {
protected:
    CountryLookup countries = test::fixtureCountries();
    std::string table = test::readFixture("table_th_header.html");
};

TEST_F(PageFinder, TableForm) {
    ProxyBatch batch;
    EXPECT_EQ(findProxiesInPage(table, source(2, 3, 4), &countries, batch), 4u);
    EXPECT_EQ(hostPorts(batch), (std::vector<std::string>{"10.1.2.3:8080", "10.1.2.4:3128",
                                                          "10.1.2.5:3128", "10.1.2.8:81"}));
    EXPECT_EQ(batch.proxies()[1].location, (Location{"US", "USA", "United States"}));
    EXPECT_EQ(batch.proxies()[3].location, Location{});
}

TEST_F(PageFinder, DefaultPortForRowsWithoutAUsablePort) {
    ProxyBatch batch;
    findProxiesInPage(table, source(2, 3, 0, 0, "", 8000), &countries, batch);
    EXPECT_EQ(hostPorts(batch),
              (std::vector<std::string>{"10.1.2.3:8080", "10.1.2.4:3128", "10.1.2.5:3128",
                                        "10.1.2.6:8000", "10.1.2.7:8000", "10.1.2.8:81"}));
    EXPECT_EQ(batch.proxies()[0].location, Location{});  // location column 0: none read
}

TEST_F(PageFinder, SelectedCountriesOnly) {
    ProxyBatch batch;
    findProxiesInPage(table, source(2, 3, 4, 1, "DE,FR"), &countries, batch);
    EXPECT_EQ(hostPorts(batch), (std::vector<std::string>{"10.1.2.3:8080", "10.1.2.5:3128"}));
    EXPECT_EQ(batch.proxies()[1].location, (Location{"FR", "FRA", "France"}));

    // A spelling the vocabulary knows but the canonical table lacks keeps its text as name,
    // which is enough for the countries choice.
    ProxyBatch nowhere;
    findProxiesInPage("<tr><td>5.5.5.5</td><td>80</td><td>nowhere</td></tr>",
                      source(1, 2, 3, 1, "XX"), &countries, nowhere);
    ASSERT_EQ(nowhere.size(), 1u);
    EXPECT_EQ(nowhere.proxies()[0].location, (Location{"", "", "nowhere"}));
}

TEST_F(PageFinder, OneColumnWithIpPort) {
    ProxyBatch batch;
    findProxiesInPage(test::readFixture("ipport_cell.html"), source(2, 2, 3, 1, "DE"), &countries,
                      batch);
    // The countries choice does not filter this form; only matching locations are filled.
    EXPECT_EQ(hostPorts(batch),
              (std::vector<std::string>{"192.168.5.1:3128", "192.168.5.2:8000", "192.168.5.3:0"}));
    EXPECT_EQ(batch.proxies()[0].location.code2, "DE");
    EXPECT_EQ(batch.proxies()[2].location, Location{});
}

TEST_F(PageFinder, TextForm) {
    ProxyBatch batch;
    findProxiesInPage("HTTP/1.1 200 OK\r\n\r\n1.2.3.4:8080 and 001.002.003.004:8080, 1.2.3.4:-8080",
                      source(0, 0, 0), &countries, batch);
    EXPECT_EQ(hostPorts(batch), (std::vector<std::string>{"1.2.3.4:8080"}));

    ProxyBatch existing;
    existing.addExisting("1.2.3.4", 8080);
    EXPECT_EQ(findProxiesInPage("1.2.3.4:8080", source(0, 0, 0), &countries, existing), 0u);

    ProxyBatch selected;
    EXPECT_EQ(findProxiesInPage("1.2.3.4:8080", source(0, 0, 0, 1, "DE"), &countries, selected),
              0u);
}

TEST_F(PageFinder, PagesWithNothingToFind) {
    ProxyBatch batch;
    EXPECT_EQ(findProxiesInPage("1.2.3.4:80 but no rows", source(1, 2, 0), &countries, batch), 0u);
    EXPECT_EQ(
        findProxiesInPage(test::readFixture("error_page.html"), source(2, 3, 4), &countries, batch),
        0u);
    // Broken markup: an unclosed row, a "<td" without ">", binary bytes.
    std::string broken = "<tr><td>1.1.1.1</td><td>80</td><td";
    broken += std::string("\0\xff<tr><td", 9);
    EXPECT_EQ(findProxiesInPage(broken, source(1, 2, 3), &countries, batch), 0u);
    // A cell without "</td>" runs to the row's end, tags removed: "1.1.1.1<td>80" reads as
    // 1.1.1.180, as it would up to a later cell's "</td>".
    EXPECT_EQ(findProxiesInPage("<tr><td>1.1.1.1<td>80</tr>", source(1, 2, 0), &countries, batch),
              1u);
    EXPECT_EQ(hostPorts(batch), (std::vector<std::string>{"1.1.1.180:80"}));
}

}  // namespace
}  // namespace orq

namespace orq {
namespace {

TEST(PageFinderDuplicates, CellTextIsComparedInItsStoredForm) {
    // A table cell with leading zeros or text after the address names the proxy stored as
    // 10.1.2.5: it is not added again.
    ProxyBatch batch;
    batch.addExisting("10.1.2.5", 3128);
    batch.addExisting("10.1.2.8", 81);
    FinderSource u;
    u.ipColumn = "1";
    u.portColumn = "2";
    u.locationColumn = "0";
    u.defaultPort = "0";
    EXPECT_EQ(findProxiesInPage("<tr><td>010.001.002.005</td><td>3128</td></tr>"
                                "<tr><td>10.1.2.8 (elite)</td><td>81</td></tr>",
                                SourceRule::from(u), nullptr, batch),
              0u);
}

}  // namespace
}  // namespace orq

namespace orq {
namespace {

std::string repeat(const std::string& piece, size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// Pages shaped to make a naive scan quadratic (each about 2 MiB). They must be read in one
// pass: a quadratic scan would not end within the test's time-out.
TEST(PageFinderHostilePages, AreReadInOnePass) {
    const size_t n = 400000;
    struct Case {
        const char* what;
        std::string page;
        int ip, port, location;
        size_t expected;
    };
    std::vector<Case> cases;
    cases.push_back({"rows never closed", repeat("<tr><td>1.1.1.1", n), 1, 2, 3, 0});
    cases.push_back(
        {"one row of cells without >", "<tr>" + repeat("<td", n) + "</tr>", 2, 3, 4, 0});
    cases.push_back(
        {"rows without cells", repeat("<tr></tr>", n) + "<tr><td>1.1.1.1</td><td>80", 1, 2, 3, 0});
    cases.push_back({"cells never closed", "<tr>" + repeat("<td>x", n) + "</tr>", 1, 2, 3, 0});
    cases.push_back({"an IP cell full of tags",
                     "<tr><td>" + repeat("<b>", n) + "1.1.1.1</td><td>80</td></tr>", 1, 2, 3, 1});
    cases.push_back(
        {"a location full of breaks",
         "<tr><td>1.1.1.2</td><td>80</td><td>" + repeat("<br>&nbsp;", n) + "Germany</td></tr>", 1,
         2, 3, 1});
    cases.push_back({"white space before numbers", repeat(" ", 4 * n) + "1.1.1.3:80", 0, 0, 0, 1});
    cases.push_back(
        {"white space before the port", "1.1.1.6:" + repeat(" ", 4 * n) + "80", 0, 0, 0, 1});
    cases.push_back({"a long run of zeros", repeat("0", 4 * n) + "1.1.1.4:80", 0, 0, 0, 1});
    cases.push_back({"dotted numbers without a colon", repeat("1.", 2 * n), 0, 0, 0, 0});
    cases.push_back({"a long run of nines", repeat("9", 4 * n) + ".1.1.1:80", 0, 0, 0, 0});
    cases.push_back(
        {"references everywhere", repeat("&#38;#38;", n) + "1.1.1.5&#58;80", 0, 0, 0, 1});
    CountryLookup countries = test::fixtureCountries();
    for (const auto& c : cases) {
        FinderSource u;
        u.ipColumn = std::to_string(c.ip);
        u.portColumn = std::to_string(c.port);
        u.locationColumn = std::to_string(c.location);
        u.defaultPort = "0";
        ProxyBatch found;
        EXPECT_EQ(findProxiesInPage(c.page, SourceRule::from(u), &countries, found), c.expected)
            << c.what;
        ProxyBatch imported;
        importProxyText(c.page, ImportSettings{c.ip, c.port, c.location, c.location > 0},
                        &countries, imported);
        EXPECT_EQ(imported.size() >= c.expected, true) << c.what;
    }
}

}  // namespace
}  // namespace orq
