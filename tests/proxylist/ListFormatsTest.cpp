// The list forms of other tools: proxy lines with logins, schemes and host names, JSON and
// Clash lists, the tally and message that end an import, and the CSV, JSON and URI exports
// read back by the import.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>

#include "TestSupport.h"
#include "core/ProxyStore.h"
#include "proxylist/PageFinder.h"
#include "proxylist/ProxyDocumentReader.h"
#include "proxylist/ProxyListExport.h"
#include "proxylist/ProxyListImport.h"
#include "proxylist/StoreProxyList.h"

namespace orq {
namespace {

// Names resolve from a table, so no test asks a DNS server.
const HostResolver kResolver = [](const std::string& name) -> std::optional<std::string> {
    if (name == "proxy.example.test") return "10.0.0.7";
    if (name == "other.example.test") return "10.0.0.8";
    return std::nullopt;
};

ProxyEntry entry(std::string host, uint32_t port, uint16_t types = 0, std::string login = {},
                 std::string password = {}, bool name = false) {
    return ProxyEntry{std::move(host), port, types, std::move(login), std::move(password), name};
}

ImportSettings ipPortFormat() {
    ImportSettings s;
    s.chooseIpPortFormat();
    return s;
}

TEST(ProxyLines, EveryForm) {
    struct Case {
        const char* line;
        std::optional<ProxyEntry> expected;
    } cases[] = {
        {"1.2.3.4 8080", entry("1.2.3.4", 8080)},
        {"1.2.3.4\t8080\tUS\t", entry("1.2.3.4", 8080)},
        {"  001.002.003.004   3128  socks5", entry("1.2.3.4", 3128, kTypeSocks5)},
        {"1.2.3.4:1080 SOCKS4", entry("1.2.3.4", 1080, kTypeSocks4)},
        {"user:pa:ss@1.2.3.4:8080", entry("1.2.3.4", 8080, 0, "user", "pa:ss")},
        {"1.2.3.4:8080:user:pa:ss", entry("1.2.3.4", 8080, 0, "user", "pa:ss")},
        {"socks5://u:p@1.2.3.4:1080", entry("1.2.3.4", 1080, kTypeSocks5Auth, "u", "p")},
        {"socks5://1.2.3.4:1080/", entry("1.2.3.4", 1080, kTypeSocks5)},
        {"SOCKS5H://1.2.3.4:1080", entry("1.2.3.4", 1080, kTypeSocks5)},
        {"socks4://1.2.3.4:1080", entry("1.2.3.4", 1080, kTypeSocks4)},
        {"socks4a://1.2.3.4:1080", entry("1.2.3.4", 1080, kTypeSocks4a)},
        {"http://us%40r:p%3Aw@1.2.3.4:3128", entry("1.2.3.4", 3128, kTypeHttp, "us@r", "p:w")},
        {"https://proxy.example.test:443",
         entry("proxy.example.test", 443, kTypeHttps, "", "", true)},
        {"proxy.example.test:3128", entry("proxy.example.test", 3128, 0, "", "", true)},
        {"proxy.example.test 3128", entry("proxy.example.test", 3128, 0, "", "", true)},
        {"localhost:1080", entry("localhost", 1080, 0, "", "", true)},
        // Left to the IP:PORT scan, which has always read them.
        {"1.2.3.4:8080", std::nullopt},
        {"1.2.3.4:8080 US", std::nullopt},
        {"  1.2.3.4:8080  ", std::nullopt},
        {"proxy.example.test:80 1.2.3.4:8080", std::nullopt},
        {"1.2.3.4 80 5.6.7.8:8080", std::nullopt},
        // Not proxies.
        {"http://www.example.test/list.html", std::nullopt},
        {"ss://YWVzOnBhc3M@1.2.3.4:8388", std::nullopt},
        {"1.2.3.300 80", std::nullopt},
        {"1.2.3.4 0", std::nullopt},
        {"1.2.3.4 65536", std::nullopt},
        {"version 2 of the list", std::nullopt},
        {"updated 12:30:45", std::nullopt},
        {"2001:db8::1:8080", std::nullopt},
        {"1.2.3 80", std::nullopt},
        {"@1.2.3.4:80", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(readProxyLine(c.line), c.expected) << c.line;
}

TEST(ProxyLines, SchemesOfTypesRoundTrip) {
    EXPECT_EQ(schemeOfTypes(kTypeSocks5Auth, true), "socks5");
    EXPECT_EQ(schemeOfTypes(kTypeHttp | kTypeHttps, false), "http");
    EXPECT_EQ(schemeOfTypes(kTypeHttps | kTypeSocks4, false), "socks4");
    EXPECT_EQ(schemeOfTypes(0, false), "");
    for (const char* scheme : {"http", "https", "socks4", "socks4a", "socks5"})
        EXPECT_EQ(schemeOfTypes(typesOfScheme(scheme, false), false), scheme);
}

// One text of every line form with a duplicate, a known proxy, a name that does not resolve
// and lines that are no proxy.
TEST(ImportFormats, MixedListIsTalliedLineByLine) {
    const std::string text =
        "# free proxies\n"
        "5.5.5.5:80\n"
        "socks5://alice:secret@1.1.1.1:1080\n"
        "1.1.1.1:1080\n"  // the same address again: known
        "2.2.2.2 3128\n"
        "3.3.3.3:8080:bob:pw\n"
        "proxy.example.test:8000\n"
        "nowhere.example.test:8000\n"
        "this line is no proxy\n"
        "\n"
        "1.2.3.300:80\n";
    ProxyBatch batch;
    batch.addExisting("5.5.5.5", 80);
    ImportTally tally;
    EXPECT_EQ(importProxyText(text, ipPortFormat(), nullptr, batch, &tally, &kResolver), 4u);
    ASSERT_EQ(batch.size(), 4u);
    const auto& p = batch.proxies();
    EXPECT_EQ(p[0].host, "1.1.1.1");
    EXPECT_EQ(p[0].types, kTypeSocks5Auth);
    EXPECT_EQ(p[0].login, "alice");
    EXPECT_EQ(p[0].password, "secret");
    EXPECT_EQ(p[1].host + ":" + std::to_string(p[1].port), "2.2.2.2:3128");
    EXPECT_EQ(p[2].login, "bob");
    EXPECT_EQ(p[3].host + ":" + std::to_string(p[3].port), "10.0.0.7:8000");
    EXPECT_EQ(p[3].state, kProxyUnknown);
    EXPECT_EQ(tally.added, 4u);
    EXPECT_EQ(tally.known, 1u);  // 5.5.5.5:80; the repeat of 1.1.1.1:1080 is no known proxy
    EXPECT_EQ(tally.unresolved, 1u);
    EXPECT_EQ(tally.skippedLines, 2u);
    EXPECT_EQ(tally.firstSkipped, "this line is no proxy");
    EXPECT_EQ(importSummary(tally),
              "IMPORTED 4 PROXIE(S). 1 ALREADY IN THE LIST. 2 LINE(S) SKIPPED, THE FIRST: \"this "
              "line is no proxy\". 1 HOST NAME(S) NOT RESOLVED.");

    // Without name resolution no name is looked up.
    ImportSettings noNames = ipPortFormat();
    noNames.resolveNames = false;
    ProxyBatch again;
    ImportTally t2;
    const HostResolver failing = [](const std::string&) -> std::optional<std::string> {
        ADD_FAILURE() << "a name was resolved";
        return std::nullopt;
    };
    importProxyText(text, noNames, nullptr, again, &t2, &failing);
    EXPECT_EQ(t2.unresolved, 2u);
}

// Names are looked up once each, several at a time, and keep the order of their lines.
TEST(ImportFormats, ManyNamesResolveOnceEach) {
    std::atomic<int> calls{0};
    const HostResolver counting = [&](const std::string& name) -> std::optional<std::string> {
        ++calls;
        const int n = std::stoi(name.substr(1, name.find('.') - 1));
        return "10.1." + std::to_string(n / 256) + "." + std::to_string(n % 256);
    };
    std::string text;
    for (int n = 0; n < 300; ++n) text += "h" + std::to_string(n) + ".example.test:80\n";
    text += "h7.example.test:80\n";
    ProxyBatch batch;
    ImportTally tally;
    importProxyText(text, ipPortFormat(), nullptr, batch, &tally, &counting);
    EXPECT_EQ(calls.load(), 300);
    ASSERT_EQ(batch.size(), 300u);
    EXPECT_EQ(batch.proxies()[299].host, "10.1.1.43");
    EXPECT_EQ(tally.known, 0u);
}

TEST(ImportFormats, HtmlPagesCountNoMarkupAsSkipped) {
    const std::string page =
        "<html><body><table>\n<tr><td>1.2.3.4:80</td><td>80</td></tr>\n</table>\nplain words\n"
        "</body></html>\n";
    ProxyBatch batch;
    ImportTally tally;
    ImportSettings columns;  // IP in 1, port in 2
    EXPECT_EQ(importProxyText(page, columns, nullptr, batch, &tally, &kResolver), 1u);
    EXPECT_EQ(tally.known, 0u);
    EXPECT_EQ(tally.skippedLines, 1u);
    EXPECT_EQ(tally.firstSkipped, "plain words");
}

TEST(ImportFormats, JsonLists) {
    const std::string json = R"([
        {"host": "1.1.1.1", "port": 1080, "type": "socks5", "login": "u", "password": "p"},
        {"ip": "2.2.2.2", "port": "3128", "protocol": "http"},
        {"server": "proxy.example.test", "port": 8080, "types": ["HTTP", "HTTPS"]},
        {"host": "3.3.3.3", "port": 8080, "types": "HTTP,SOCKS5", "type": "http"},
        "socks4://4.4.4.4:1080",
        "5.5.5.5:80",
        {"host": "6.6.6.6"},
        {"host": "7.7.7.7", "port": 70000},
        42
    ])";
    ProxyBatch batch;
    ImportTally tally;
    EXPECT_EQ(importProxyText(json, ImportSettings{}, nullptr, batch, &tally, &kResolver), 6u);
    const auto& p = batch.proxies();
    ASSERT_EQ(p.size(), 6u);
    EXPECT_EQ(p[0].types, kTypeSocks5Auth);
    EXPECT_EQ(p[0].login, "u");
    EXPECT_EQ(p[1].types, kTypeHttp);
    EXPECT_EQ(p[1].port, 3128u);
    EXPECT_EQ(p[2].host, "10.0.0.7");
    EXPECT_EQ(p[2].types, kTypeHttp | kTypeHttps);
    EXPECT_EQ(p[3].types, kTypeHttp | kTypeSocks5);
    EXPECT_EQ(p[4].types, kTypeSocks4);
    EXPECT_EQ(p[5].host, "5.5.5.5");
    EXPECT_EQ(tally.skippedLines, 3u);
    EXPECT_EQ(tally.firstSkipped, "{\"host\":\"6.6.6.6\"}");

    // An object with a "proxies" array is such a list; a damaged document is read as lines.
    ProxyBatch wrapped;
    importProxyText(R"({"proxies": [{"host": "1.1.1.1", "port": 80}]})", ImportSettings{}, nullptr,
                    wrapped);
    EXPECT_EQ(wrapped.size(), 1u);
    ProxyBatch damaged;
    ImportTally dt;
    importProxyText("[{\"host\": \"1.1.1.1\", \n8.8.8.8:53\n", ipPortFormat(), nullptr, damaged,
                    &dt);
    ASSERT_EQ(damaged.size(), 1u);
    EXPECT_EQ(damaged.proxies()[0].host, "8.8.8.8");
}

TEST(ImportFormats, ClashProxiesList) {
    const std::string yaml =
        "port: 7890\n"
        "proxies: # the list\n"
        "  - name: \"home socks\"\n"
        "    type: socks5\n"
        "    server: 1.1.1.1\n"
        "    port: 1080\n"
        "    username: alice\n"
        "    password: 'it''s #1'\n"
        "    udp: true\n"
        "  - {name: web, type: http, server: proxy.example.test, port: 3128}\n"
        "  - name: shadow\n"
        "    type: ss\n"
        "    server: 2.2.2.2\n"
        "    port: 8388\n"
        "    plugin-opts:\n"
        "      mode: tls\n"
        "  - name: over tls\n"
        "    type: http\n"
        "    server: 3.3.3.3\n"
        "    port: 443\n"
        "    tls: true\n"
        "- {name: flat, type: socks5, server: 4.4.4.4, port: 1081} # a comment\n"
        "proxy-groups:\n"
        "  - name: auto\n"
        "    type: url-test\n"
        "    server: 9.9.9.9\n"
        "    port: 99\n";
    ProxyBatch batch;
    ImportTally tally;
    EXPECT_EQ(importProxyText(yaml, ImportSettings{}, nullptr, batch, &tally, &kResolver), 3u);
    const auto& p = batch.proxies();
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].host, "1.1.1.1");
    EXPECT_EQ(p[0].types, kTypeSocks5Auth);
    EXPECT_EQ(p[0].login, "alice");
    EXPECT_EQ(p[0].password, "it's #1");
    EXPECT_EQ(p[1].host, "10.0.0.7");
    EXPECT_EQ(p[1].types, kTypeHttp);
    EXPECT_EQ(p[2].host, "4.4.4.4");
    EXPECT_EQ(tally.skippedLines, 2u);  // ss, and http over TLS
    EXPECT_EQ(tally.firstSkipped, "- name: shadow");
}

TEST(ImportFormats, PasteReadsTheFormsWithoutDuplicateTest) {
    MemoryProxyList list;
    ImportTally tally;
    EXPECT_EQ(pasteProxies("socks5://u:p@1.1.1.1:1080\n1.1.1.1:1080\nsocks5://u:p@1.1.1.1:1080\n",
                           list, &tally, &kResolver),
              3u);
    const auto entries = list.entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].login, "u");
    EXPECT_EQ(entries[1].login, "u");
    EXPECT_EQ(entries[2].login, "");  // the plain line, read by the IP:PORT scan after them
    EXPECT_EQ(tally.skippedLines, 0u);
}

TEST(ImportFormats, FinderTextFormReadsTheForms) {
    SourceRule rule;  // IP column 0: the text form
    ProxyBatch batch;
    EXPECT_EQ(findProxiesInPage("socks5://u:p@1.1.1.1:1080\n2.2.2.2:80\nnoise\n", rule, nullptr,
                                batch, &kResolver),
              2u);
    ASSERT_EQ(batch.size(), 2u);
    EXPECT_EQ(batch.proxies()[0].types, kTypeSocks5Auth);
    EXPECT_EQ(batch.proxies()[0].password, "p");
    EXPECT_EQ(batch.proxies()[1].host, "2.2.2.2");
    // With a country choice the text form adds nothing, as before.
    rule.countriesMode = 1;
    ProxyBatch none;
    EXPECT_EQ(findProxiesInPage("socks5://1.1.1.1:1080\n", rule, nullptr, none, &kResolver), 0u);
}

// The import command's closing message, and a login kept sealed in proxies.dat.
TEST(ImportFormats, CommandShowsTheSummaryAndSealsPasswords) {
    test::TempDir dir;
    const std::string path = dir.file("list.txt");
    std::ofstream(path) << "socks5://alice:s3cret-pw@1.1.1.1:1080\nwhat\n";
    test::RecordingSink sink;
    ProxyStore store(dir.path(), sink);
    StoreProxyList list(store);
    EventList events;
    test::RecordingUpdates ui;
    ImportContext context{list, nullptr, events, ui, sink, false, &kResolver};
    ASSERT_EQ(importProxyFile(path, ipPortFormat(), context), 1u);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].first, kImportTitle);
    EXPECT_EQ(sink.messages[0].second,
              "IMPORTED 1 PROXIE(S). 0 ALREADY IN THE LIST. 1 LINE(S) SKIPPED, THE FIRST: "
              "\"what\".");
    ASSERT_EQ(store.count(), 1u);
    EXPECT_EQ(store.at(0)->login, "alice");
    EXPECT_EQ(store.at(0)->password, "s3cret-pw");
    const std::string bytes = serializeProxiesFile(store.snapshot());
    EXPECT_NE(bytes.find("alice"), std::string::npos);
    EXPECT_EQ(bytes.find("s3cret-pw"), std::string::npos);
}

std::vector<Proxy> exportedProxies() {
    std::vector<Proxy> proxies(3);
    proxies[0].host = "1.1.1.1";
    proxies[0].port = 1080;
    proxies[0].types = kTypeSocks5 | kTypeSocks5Auth;
    proxies[0].login = "al,ice";
    proxies[0].password = "p@ss:\"w\"";
    proxies[0].locationName = "GERMANY";
    proxies[1].host = "2.2.2.2";
    proxies[1].port = 3128;
    proxies[1].types = kTypeHttp | kTypeHttps;
    proxies[2].host = "3.3.3.3";
    proxies[2].port = 80;
    return proxies;
}

std::vector<const Proxy*> pointers(const std::vector<Proxy>& proxies) {
    std::vector<const Proxy*> out;
    for (const Proxy& p : proxies) out.push_back(&p);
    return out;
}

TEST(ExportFormats, CsvHasAHeaderRowAndQuotes) {
    const std::vector<Proxy> proxies = exportedProxies();
    ExportSettings s;
    s.fields = {kFieldIp, kFieldPort, 5};
    s.format = ExportFormat::Csv;
    EXPECT_EQ(exportCsv(pointers(proxies), s),
              "PROXY IP,PROXY PORT,PROXY LOCATION\r\n1.1.1.1,1080,GERMANY\r\n2.2.2.2,3128,\r\n"
              "3.3.3.3,80,\r\n");
    s.ipPort = true;
    s.includeLogins = true;
    const std::string csv = exportCsv(pointers(proxies), s);
    EXPECT_EQ(csv.substr(0, csv.find("\r\n", csv.find("\r\n") + 2)),
              "PROXY IP:PROXY PORT,PROXY LOCATION,LOGIN,PASSWORD\r\n"
              "1.1.1.1:1080,GERMANY,\"al,ice\",\"p@ss:\"\"w\"\"\"");
}

// CSV, JSON and URI lists read back by the import give the same proxies, logins only when
// they were included.
TEST(ExportFormats, CsvJsonAndUriListsReadBack) {
    const std::vector<Proxy> proxies = exportedProxies();
    for (ExportFormat format : {ExportFormat::Csv, ExportFormat::Json, ExportFormat::UriList}) {
        for (bool logins : {false, true}) {
            ExportSettings s;
            s.fields = {kFieldIp, kFieldPort, 3};
            s.ipPort = logins;  // both column forms
            s.format = format;
            s.includeLogins = logins;
            const std::string text = format == ExportFormat::Csv ? exportCsv(pointers(proxies), s)
                                     : format == ExportFormat::Json
                                         ? exportJson(pointers(proxies), s)
                                         : exportUriList(pointers(proxies), s);
            EXPECT_EQ(
                text.find("p@ss") != std::string::npos || text.find("p%40ss") != std::string::npos,
                logins)
                << text;
            ProxyBatch batch;
            importProxyText(text, ipPortFormat(), nullptr, batch);
            ASSERT_EQ(batch.size(), 3u) << text;
            const auto& p = batch.proxies();
            EXPECT_EQ(p[0].host, "1.1.1.1");
            EXPECT_EQ(p[0].login, logins ? "al,ice" : "");
            EXPECT_EQ(p[0].password, logins ? "p@ss:\"w\"" : "");
            EXPECT_NE(p[0].types & (kTypeSocks5 | kTypeSocks5Auth), 0);
            EXPECT_EQ(p[1].types & kTypeHttp, kTypeHttp);
            EXPECT_EQ(p[2].host, "3.3.3.3");
            EXPECT_EQ(p[2].port, 80u);
        }
    }
    ExportSettings uri;
    uri.format = ExportFormat::UriList;
    EXPECT_EQ(exportUriList(pointers(proxies), uri),
              "socks5://1.1.1.1:1080\nhttp://2.2.2.2:3128\n3.3.3.3:80\n");
}

TEST(ExportFormats, FilesGetTheirExtensionsAndPasswordsStayPrivate) {
    EXPECT_EQ(exportFileName("list", ExportFormat::Csv), "list.csv");
    EXPECT_EQ(exportFileName("list.JSON", ExportFormat::Json), "list.JSON");
    EXPECT_EQ(exportFileName("list", ExportFormat::UriList), "list.txt");
    test::TempDir dir;
    const std::string path = dir.file("out.json");
    std::ofstream(path) << "old";
    ::chmod(path.c_str(), 0644);
    const std::vector<Proxy> proxies = exportedProxies();
    ExportSettings s;
    s.format = ExportFormat::Json;
    s.includeLogins = true;
    ASSERT_TRUE(writeExportFile(path, pointers(proxies), s));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(test::readFile(path).front(), '[');
}

}  // namespace
}  // namespace orq
