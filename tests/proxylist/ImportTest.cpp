// Import, paste and web proxy import: the table pass, the IP:PORT scan and their edge cases.

#include <gtest/gtest.h>

#include <random>

#include "TestSupport.h"
#include "proxylist/IpPortScan.h"
#include "proxylist/ProxyListImport.h"
#include "proxylist/ReferenceTable.h"
#include "proxylist/TablePass.h"

namespace orq {
namespace {

std::vector<std::string> hostPorts(const std::vector<FoundProxy>& proxies) {
    std::vector<std::string> out;
    for (const auto& p : proxies) out.push_back(p.host + ":" + std::to_string(p.port));
    return out;
}

ImportSettings columns(int ip, int port, int location, bool takeLocations) {
    ImportSettings s;
    s.ipColumn = ip;
    s.portColumn = port;
    s.locationColumn = location;
    s.takeLocations = takeLocations;
    return s;
}

ImportSettings ipPortFormat() {
    ImportSettings s;
    s.chooseIpPortFormat();
    return s;
}

TEST(ReferenceDecoding, DecodesWithAndWithoutSemicolon) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"&#49;&#48;&#46;&#49;&#58;80", "10.1:80"},
        {"&#49&#48&#46&#49&#58&#56&#48", "10.1:80"},
        {"&#x31;&#x30&#x2e;1&#x3a;8", "10.1:8"},
        {"a&#09;b&#160;c", "a b c"},
        // Repeated first-occurrence replacement: a decoded "&" forms a new reference.
        {"&#38;#38;", "&"},
        {"&#38;#49;", "1"},
        {"&#x3&#x30;;", "0"},
        {"&#X31;", "&#X31;"},  // exact case only
        {"no references here", "no references here"},
    };
    for (const auto& c : cases) {
        std::string text = c.in;
        decodeCharacterReferences(text);
        EXPECT_EQ(text, c.out) << c.in;
    }
    EXPECT_EQ(characterReferences().size(), 29u);
}

TEST(Cleaning, CellTexts) {
    EXPECT_EQ(cleanNumberCell("  <B>1.2.3.4</B><br>\r\n"), "1.2.3.4");
    EXPECT_EQ(cleanNumberCell("<span class=x>1.2.</span>3&nbsp;.4\t"), "1.2.3.4");
    // A ">" before the first "<" ends the tag removal.
    EXPECT_EQ(cleanNumberCell("a>b<i>c</i>"), "a>b<i>c</i>");
    EXPECT_EQ(cleanNumberCell("1.2.3.4 <unclosed"), "1.2.3.4 <unclosed");
    EXPECT_EQ(cleanLocationCell(" United<br>States "), "United States");
    EXPECT_EQ(cleanLocationCell("United<BR>States"), "UnitedStates");  // "<br>" is exact case
    EXPECT_EQ(cleanLocationCell("&nbsp;New\t\tZealand\r\n"), "New Zealand");
    EXPECT_EQ(portFromText("8080 (http)"), 8080u);
    EXPECT_EQ(portFromText("10.9.9.9"), 0u);
    EXPECT_EQ(portFromText("n/a"), 0u);
}

TEST(IpPortScan, ReadsLikeScanf) {
    struct Case {
        std::string text;
        std::vector<std::string> found;  // host:port as read (port unsigned)
    } cases[] = {
        {"1.2.3.4:8080", {"1.2.3.4:8080"}},
        {"x 1. 2. 3. 4: 80 y", {"1.2.3.4:80"}},  // white space before numbers
        {"1.2.3.4 :80", {}},                     // but not before the separators
        {"001.002.003.004:80", {"1.2.3.4:80"}},
        {"1.2.3.4:-1", {"1.2.3.4:4294967295"}},
        {"+1.2.3.4:5", {"1.2.3.4:5"}},
        {"1.2.3.4.5.6.7.8:9", {"5.6.7.8:9"}},
        // A number above 4294967295 is not read; a later start inside it reads the rest.
        {"99999999999.1.2.3:4 1.2.3.4:5", {"999999999.1.2.3:4", "1.2.3.4:5"}},
        {"x99999999999 1.2.3.4:5", {"1.2.3.4:5"}},
        {"1.2.3.4:5:6.7.8.9:10", {"1.2.3.4:5", "6.7.8.9:10"}},
        {std::string("1.2.3.4:80\0 5.6.7.8:81", 22), {"1.2.3.4:80", "5.6.7.8:81"}},
        {"", {}},
        {"1.2.3", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> found;
        scanIpPort(c.text, [&](const IpPortMatch& m) {
            found.push_back(m.host + ":" + std::to_string(m.numbers[4]));
            return true;
        });
        EXPECT_EQ(found, c.found) << c.text;
    }
}

TEST(IpPortScan, SkippingFindsWhatEveryPositionFinds) {
    // The scan passes white space and digit runs that cannot read differently; a scan that
    // tries every position must find the same.
    std::mt19937 random(12345);
    const std::string alphabet = "0123456789999.....::: \t-+x";
    for (int round = 0; round < 20000; ++round) {
        std::string text(random() % 64, ' ');
        for (char& c : text) c = alphabet[random() % alphabet.size()];
        std::vector<std::string> fast, slow;
        scanIpPort(text, [&](const IpPortMatch& m) {
            fast.push_back(m.host + ":" + std::to_string(m.numbers[4]));
            return true;
        });
        uint32_t n[5];
        for (size_t pos = 0; pos < text.size();) {
            IpPortRead r = readIpPortAt(text, pos, n);
            if (r.atEnd) break;
            if (r.count == 5) {
                std::string host = dottedHost(n);
                slow.push_back(host + ":" + std::to_string(n[4]));
                pos = nextAfterMatch(r, host);
            } else {
                ++pos;
            }
        }
        ASSERT_EQ(fast, slow) << text;
    }
}

TEST(IpPortScan, AnAddressIsMatchedOnce) {
    // After a match the scan goes on past the address itself, so white space or leading
    // zeros before it do not make it match again.
    for (std::string text :
         {std::string(20, ' ') + "1.2.3.4:80", std::string("\t\t\t\t\t\t\t\t1.2.3.4:80"),
          std::string("00000000000001.2.3.4:80")}) {
        std::vector<std::string> found;
        scanIpPort(text, [&](const IpPortMatch& m) {
            found.push_back(m.host);
            return true;
        });
        EXPECT_EQ(found, (std::vector<std::string>{"1.2.3.4"})) << text;
        ProxyBatch pasted;
        EXPECT_EQ(pasteProxyText(text, pasted), 1u) << text;
    }
}

TEST(Import, PlainTextList) {
    ProxyBatch batch;
    size_t added =
        importProxyText(test::readFixture("plain_list.txt"), ipPortFormat(), nullptr, batch);
    EXPECT_EQ(added, 4u);
    EXPECT_EQ(hostPorts(batch.proxies()),
              (std::vector<std::string>{"1.2.3.4:8080", "1.2.3.5:80", "1.2.3.6:0", "1.2.3.9:80"}));
    for (const auto& p : batch.proxies()) {
        EXPECT_EQ(p.state, kProxyUnknown);
        EXPECT_EQ(p.types, 0);
        EXPECT_EQ(p.kind, kKindOrdinary);
        EXPECT_TRUE(p.location.name.empty());
    }
}

TEST(Import, TableWithHeaderCellsAndEncodedAddresses) {
    CountryLookup countries = test::fixtureCountries();
    ProxyBatch batch;
    size_t added = importProxyText(test::readFixture("table_th_header.html"),
                                   columns(2, 3, 4, true), &countries, batch);
    EXPECT_EQ(added, 4u);
    EXPECT_EQ(hostPorts(batch.proxies()),
              (std::vector<std::string>{"10.1.2.3:8080", "10.1.2.4:3128", "10.1.2.5:3128",
                                        "10.1.2.8:81"}));
    const auto& p = batch.proxies();
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[0].location, (Location{"DE", "DEU", "Germany"}));
    EXPECT_EQ(p[1].location, (Location{"US", "USA", "United States"}));  // "<br>" location
    EXPECT_EQ(p[2].location, (Location{"FR", "FRA", "France"}));
    EXPECT_EQ(p[3].location, Location{});
}

TEST(Import, TableWithoutLocationsAndInIpPortFormat) {
    ProxyBatch noLocations;
    importProxyText(test::readFixture("table_th_header.html"), columns(2, 3, 4, false), nullptr,
                    noLocations);
    ASSERT_FALSE(noLocations.proxies().empty());
    EXPECT_EQ(noLocations.proxies()[0].location, Location{});

    // In IP:PORT format only the text pass runs: the one address written as IP:PORT.
    ProxyBatch textOnly;
    importProxyText(test::readFixture("table_th_header.html"), ipPortFormat(), nullptr, textOnly);
    EXPECT_EQ(hostPorts(textOnly.proxies()), (std::vector<std::string>{"10.1.2.8:81"}));
}

TEST(Import, IpPortInOneCell) {
    CountryLookup countries = test::fixtureCountries();
    ProxyBatch batch;
    importProxyText(test::readFixture("ipport_cell.html"), columns(2, 2, 3, true), &countries,
                    batch);
    EXPECT_EQ(hostPorts(batch.proxies()),
              (std::vector<std::string>{"192.168.5.1:3128", "192.168.5.2:8000", "192.168.5.3:0"}));
    ASSERT_EQ(batch.size(), 3u);
    EXPECT_EQ(batch.proxies()[0].location.code2, "DE");
    EXPECT_EQ(batch.proxies()[2].location.code2, "FR");
}

TEST(Import, DuplicatesAgainstTheList) {
    ProxyBatch batch;
    batch.setListCount(1);
    batch.addExisting("1.2.3.4", 8080);
    importProxyText("1.2.3.4:8080 1.2.3.4:8081", ipPortFormat(), nullptr, batch);
    EXPECT_EQ(hostPorts(batch.proxies()), (std::vector<std::string>{"1.2.3.4:8081"}));
}

TEST(Import, StopsAtTheListLimit) {
    ProxyBatch batch;
    batch.setListCount(ProxyBatch::kLastCountForAdding - 1);
    importProxyText("1.1.1.1:1 1.1.1.2:1 1.1.1.3:1", ipPortFormat(), nullptr, batch);
    EXPECT_EQ(batch.size(), 2u);  // 55554 + 1 = 55555 may still take one more
    ProxyBatch pasted;
    pasted.setListCount(ProxyBatch::kLastCountForAdding + 1);
    EXPECT_EQ(pasteProxyText("1.1.1.1:1", pasted), 0u);
}

TEST(Paste, NoDuplicateTestAndNoSignFix) {
    ProxyBatch batch;
    batch.addExisting("1.2.3.4", 8080);
    size_t added = pasteProxyText(test::readFixture("plain_list.txt"), batch);
    EXPECT_EQ(added, 4u);
    EXPECT_EQ(hostPorts(batch.proxies()), (std::vector<std::string>{"1.2.3.4:8080", "1.2.3.4:8080",
                                                                    "1.2.3.5:80", "1.2.3.6:0"}));
}

TEST(WebProxyImport, ReadsNineFields) {
    CountryLookup countries = test::fixtureCountries();
    ProxyBatch batch;
    WebProxyImport r = importWebProxyText(test::readFixture("web_proxies.txt"), &countries, batch);
    EXPECT_FALSE(r.wrongFormat);
    ASSERT_EQ(r.added, 3u);
    const FoundProxy& first = batch.proxies()[0];
    EXPECT_EQ(first.webUrl, "http://cgi.example.test/nph-proxy.cgi?url=");
    EXPECT_EQ(first.host, "0.0.0.0");
    EXPECT_EQ(first.port, 0u);
    EXPECT_EQ(first.state, kProxyGood);
    EXPECT_EQ(first.kind, kKindWeb);
    EXPECT_EQ(first.types, kTypeCgi);
    EXPECT_EQ(first.anonymity, kAnonHigh);
    EXPECT_EQ(first.addBefore, 1);
    EXPECT_EQ(first.addBeforeText, "http://a");
    EXPECT_EQ(first.removeFlag, 1);
    EXPECT_EQ(first.removeText, "junk");
    EXPECT_EQ(first.location.code2, "DE");
    EXPECT_EQ(batch.proxies()[1].anonymity, kAnonAnonymous);
    EXPECT_EQ(batch.proxies()[1].location, Location{});
    EXPECT_EQ(batch.proxies()[2].anonymity, kAnonTransparent);  // any other text
    EXPECT_EQ(batch.proxies()[2].addBefore, 0);                 // "x" reads as 0
    EXPECT_EQ(batch.proxies()[2].location.code2, "US");
}

class ImportCommand : public ::testing::Test {
protected:
    MemoryProxyList list;
    EventList events;
    test::RecordingUpdates ui;
    test::RecordingSink sink;
    CountryLookup countries = test::fixtureCountries();
    ImportContext context{list, &countries, events, ui, sink, true};
};

TEST_F(ImportCommand, ImportTwiceAddsNothingTheSecondTime) {
    auto first = importProxyFile(test::fixturePath("plain_list.txt"), ipPortFormat(), context);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(*first, 4u);
    auto second = importProxyFile(test::fixturePath("plain_list.txt"), ipPortFormat(), context);
    EXPECT_EQ(*second, 0u);
    EXPECT_EQ(list.count(), 4u);
    auto ev = events.events();
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0], std::make_pair(uint8_t(kEventUpdate), std::string("IMPORTED 4 PROXIE(S).")));
    EXPECT_EQ(ev[1].second, "IMPORTED 0 PROXIE(S).");
    EXPECT_EQ(ui.countOf(ui::ProxyListChanged{}), 2u);
    // The check of unknown proxies is asked for only when something was added.
    EXPECT_EQ(ui.countOf(ui::CheckProxies{true}), 1u);
}

TEST_F(ImportCommand, MissingFileEndsSilently) {
    EXPECT_FALSE(importProxyFile(test::fixturePath("no_such_file.txt"), ipPortFormat(), context));
    EXPECT_TRUE(events.events().empty());
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(ImportCommand, SourceListGivenAsWebProxyFile) {
    auto added = importWebProxyFile(test::fixturePath("sources_as_web_proxies.txt"), context);
    ASSERT_TRUE(added.has_value());
    EXPECT_EQ(*added, 1u);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].first, "ERROR! WRONG FILE FORMAT.");
    EXPECT_EQ(sink.messages[0].second, "MAKE SURE IT'S A FILE WITH CGI PROXIES");
    ASSERT_EQ(events.events().size(), 1u);
    EXPECT_EQ(events.events()[0].second, "IMPORTED 1 CGI PROXIE(S).");
}

TEST_F(ImportCommand, PasteWritesNoEvent) {
    EXPECT_EQ(pasteProxies("1.2.3.4:80 1.2.3.4:80", list), 2u);
    EXPECT_TRUE(events.events().empty());
    EXPECT_TRUE(ui.calls().empty());
}

TEST(ImportDialog, FormatChoicesAndClamps) {
    ImportSettings s;
    EXPECT_TRUE(s.columnFormat());
    s.chooseIpPortFormat();
    EXPECT_FALSE(s.columnFormat());
    EXPECT_FALSE(s.takeLocations);
    s.chooseColumnFormat();
    EXPECT_EQ(s.ipColumn, 1);
    EXPECT_EQ(s.portColumn, 2);
    EXPECT_EQ(s.locationColumn, 4);
    s.ipColumn = -3;
    s.portColumn = 51;
    s.locationColumn = 0;
    s.clampColumns();
    EXPECT_EQ(s.ipColumn, 0);
    EXPECT_EQ(s.portColumn, 50);
    EXPECT_EQ(s.locationColumn, 1);
}

}  // namespace
}  // namespace orq
