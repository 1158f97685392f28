// Benchmark of the proxy list import and the proxy finder's page reading: the import of an
// IP:PORT text file into an empty list and into a full-sized one, the import of 100,000 lines
// in other tools' forms (proxy URIs with logins, "ip port", JSON, Clash), and the web update
// of a large table page over loopback, each at two sizes to show the growth.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "../tests/proxylist/LoopbackHttpServer.h"
#include "core/MessageSink.h"
#include "core/ProxyStore.h"
#include "core/Settings.h"
#include "core/UiNotifier.h"
#include "proxylist/FinderSources.h"
#include "proxylist/PageFinder.h"
#include "proxylist/ProxyDocumentReader.h"
#include "proxylist/ProxyListImport.h"
#include "proxylist/StoreProxyList.h"
#include "proxylist/WebUpdateThread.h"

using namespace orq;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string address(uint32_t i, uint32_t salt) {
    return std::to_string(10 + salt) + "." + std::to_string((i >> 16) & 255) + "." +
           std::to_string((i >> 8) & 255) + "." + std::to_string(i & 255);
}

std::string ipPortText(size_t lines, uint32_t salt) {
    std::string text;
    for (size_t i = 0; i < lines; ++i)
        text += address(uint32_t(i), salt) + ":" + std::to_string(1024 + i % 50000) + "\n";
    return text;
}

std::string tablePage(size_t bytes) {
    std::string page =
        "<html><body><table>\n<tr><th>#</th><th>IP</th><th>Port</th><th>Country</th></tr>\n";
    for (uint32_t i = 0; page.size() < bytes; ++i)
        page += "<tr><td>" + std::to_string(i) + "</td><td><b>" + address(i, 20) +
                "</b></td><td>&#56;&#48;80</td><td>Germany</td></tr>\n";
    return page + "</table></body></html>\n";
}

class Quiet : public MessageSink {
public:
    void showMessage(const std::string&, const std::string&) override {}
};

double importInto(size_t existing, size_t lines, const std::string& dir) {
    Quiet quiet;
    ProxyStore store(dir, quiet);
    StoreProxyList list(store);
    if (existing) {
        ProxyBatch seed;
        importProxyText(ipPortText(existing, 1), ImportSettings{0, 0, 0, false}, nullptr, seed);
        list.append(seed.proxies());
    }
    std::string path = dir + "/import.txt";
    std::ofstream(path) << ipPortText(lines, 2);
    EventList events;
    NullUiNotifier ui;
    ImportContext context{list, nullptr, events, ui, quiet, false};
    auto start = Clock::now();
    auto added = importProxyFile(path, ImportSettings{0, 0, 0, false}, context);
    double ms = msSince(start);
    if (!added || *added != std::min(lines, ProxyStore::kMaxEntries - existing))
        std::fprintf(stderr, "unexpected count %zu\n", added ? *added : 0);
    return ms;
}

// Four line forms in turn: a proxy URI with a login, "ip port", "ip:port:user:pass", "ip:port".
std::string mixedLines(size_t lines) {
    std::string text;
    for (size_t i = 0; i < lines; ++i) {
        const std::string a = address(uint32_t(i), 3), port = std::to_string(1024 + i % 50000);
        switch (i % 4) {
            case 0:
                text += "socks5://user" + std::to_string(i) + ":pw@" + a + ":" + port;
                break;
            case 1:
                text += a + " " + port;
                break;
            case 2:
                text += a + ":" + port + ":user:pw";
                break;
            default:
                text += a + ":" + port;
                break;
        }
        text += "\n";
    }
    return text;
}

std::string jsonList(size_t entries) {
    std::string text = "[\n";
    for (size_t i = 0; i < entries; ++i)
        text += std::string(i ? ",\n" : "") + "{\"host\": \"" + address(uint32_t(i), 4) +
                "\", \"port\": " + std::to_string(1024 + i % 50000) +
                ", \"type\": \"socks5\", \"login\": \"u\", \"password\": \"p\"}";
    return text + "\n]\n";
}

std::string clashList(size_t entries) {
    std::string text = "proxies:\n";
    for (size_t i = 0; i < entries; ++i)
        text += "  - {name: p" + std::to_string(i) +
                ", type: socks5, server: " + address(uint32_t(i), 5) +
                ", port: " + std::to_string(1024 + i % 50000) + "}\n";
    return text;
}

// The file imported into an empty list (which takes 55 556 proxies at most: the passes stop
// there), then the same text read by the readers alone, every line of it.
void importForms(const std::string& name, const std::string& text, const std::string& dir) {
    Quiet quiet;
    ProxyStore store(dir, quiet);
    StoreProxyList list(store);
    const std::string path = dir + "/forms.txt";
    std::ofstream(path) << text;
    EventList events;
    NullUiNotifier ui;
    ImportContext context{list, nullptr, events, ui, quiet, false};
    auto start = Clock::now();
    auto added = importProxyFile(path, ImportSettings{0, 0, 0, false}, context);
    const double importMs = msSince(start);
    start = Clock::now();
    size_t read = 0;
    ProxyDocument document = readProxyJson(text);
    if (!document.recognised) document = readClashProxies(text);
    if (document.recognised) {
        read = document.entries.size();
    } else {
        LineMarks marks(text);
        for (size_t i = 0; i < marks.count(); ++i) read += readProxyLine(marks.line(i)) ? 1 : 0;
    }
    std::printf("%-22s %10.1f ms import, %6zu added; %8.1f ms to read all, %6zu entries\n",
                name.c_str(), importMs, added ? *added : 0, msSince(start), read);
}

double webUpdate(size_t bytes, size_t& found) {
    test::LoopbackHttpServer server;
    server.page("/big.html", tablePage(bytes));
    Settings settings;
    settings.chainTimeout = 10;
    WebPageConnector connector(settings);
    MemoryProxyList list;
    EventList events;
    NullUiNotifier page;
    NullUiNotifier window;
    WebUpdateThread thread({list, nullptr, events, page, window, connector});
    FinderSource source;
    source.url = server.url("/big.html");
    source.ipColumn = "2";
    source.portColumn = "3";
    source.locationColumn = "0";
    source.defaultPort = "0";
    auto start = Clock::now();
    thread.start({source});
    thread.join();
    found = list.count();
    return msSince(start);
}

}  // namespace

int main() {
    auto dir = std::filesystem::temp_directory_path() / "orq_bench_proxylist";
    std::filesystem::create_directories(dir);
    std::printf("import of an IP:PORT text file (ms)\n");
    std::printf("%8s %14s %22s\n", "lines", "empty list", "list of 50000 proxies");
    for (size_t lines : {5000u, 50000u}) {
        double empty = importInto(0, lines, dir.string());
        // 50 000 existing + 50 000 new would pass the list limit: the import stops there.
        double full = importInto(50000, lines, dir.string());
        std::printf("%8zu %14.1f %22.1f\n", lines, empty, full);
    }
    std::printf("\nimport of 100 000 lines in other tools' forms\n");
    importForms("mixed lines", mixedLines(100000), dir.string());
    importForms("JSON list", jsonList(100000), dir.string());
    importForms("Clash proxies: list", clashList(100000), dir.string());
    std::printf("\nweb update of a table page over loopback (ms)\n");
    for (size_t bytes : {512u * 1024, 5u * 1024 * 1024}) {
        size_t found = 0;
        double ms = webUpdate(bytes, found);
        std::printf("%8zu KiB %10.1f ms, %zu proxies\n", bytes / 1024, ms, found);
    }
    std::printf("\nreading a table page already in memory (ms)\n");
    for (size_t bytes : {512u * 1024, 5u * 1024 * 1024}) {
        std::string page = tablePage(bytes);
        FinderSource source;
        source.ipColumn = "2";
        source.portColumn = "3";
        source.locationColumn = "0";
        ProxyBatch batch;
        auto start = Clock::now();
        findProxiesInPage(page, SourceRule::from(source), nullptr, batch);
        std::printf("%8zu KiB %10.1f ms, %zu proxies\n", bytes / 1024, msSince(start),
                    batch.size());
    }
    std::printf("\nimport of a finder source list file, then saving it (ms)\n");
    for (size_t lines : {1000u, 10000u}) {
        std::string file;
        for (size_t i = 0; i < lines; ++i)
            file += "http://www.proxy-site-" + std::to_string(i) +
                    ".test/list.html;; 1;; 2;; 3;; 4;; 0;; ;; 0;; 0;; ;; ;; 0;; 80;; \n";
        FinderSources sources;
        auto start = Clock::now();
        SourceImport r = sources.importText(file);
        const double read = msSince(start);
        start = Clock::now();
        SourceTexts texts = sources.save();
        std::printf("%8zu sources %10.1f ms import, %6.1f ms save, %zu added, %zu bytes\n", lines,
                    read, msSince(start), r.added, texts[0].size());
    }
    std::filesystem::remove_all(dir);
    return 0;
}
