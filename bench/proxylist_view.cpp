// Benchmark of the proxy list page with 50 000 proxies (the store's limit): filling the
// table, sorting it by each column, filtering it, and the rows a check updates, measured
// through the page itself (model, view and the Qt-free rows) without a display.
//
//   bench_proxylist_view   (QT_QPA_PLATFORM=offscreen is set when unset)

#include <QApplication>
#include <QTableView>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "core/MessageSink.h"
#include "core/ProxyStore.h"
#include "core/Settings.h"
#include "core/UiNotifier.h"
#include "gui/proxylist/ProxyListPage.h"
#include "gui/proxylist/ProxyTableModel.h"

using namespace orq;
using namespace orq::gui;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

const char* const kCodes[5][3] = {{"DE", "DEU", "Germany"},
                                  {"FR", "FRA", "France"},
                                  {"US", "USA", "United States"},
                                  {"BR", "BRA", "Brazil"},
                                  {"", "", ""}};

void fillStore(ProxyStore& store, size_t count) {
    std::vector<Proxy> entries;
    entries.reserve(count);
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    for (size_t i = 0; i < count; ++i) {
        Proxy p;
        const uint32_t a = next();
        p.host = std::to_string(1 + (a >> 24) % 223) + "." + std::to_string((a >> 16) & 0xFF) +
                 "." + std::to_string((a >> 8) & 0xFF) + "." + std::to_string(a & 0xFF);
        p.port = 1 + next() % 65535;
        p.state = uint8_t(std::array<uint8_t, 3>{kProxyUnknown, kProxyGood, kProxyBad}[next() % 3]);
        p.types = uint16_t(next() % 64);
        p.anonymity = uint8_t(std::array<uint8_t, 4>{0, 1, 2, 4}[next() % 4]);
        p.responseTime = next() % 16000;
        const auto& c = kCodes[next() % 5];
        p.locationCode2 = c[0];
        p.locationCode3 = c[1];
        p.locationName = c[2];
        entries.push_back(std::move(p));
    }
    // The store's own bulk add (what an import uses).
    for (auto& e : entries) store.addNew(e);
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    const auto dir = std::filesystem::temp_directory_path() / "orq-bench-proxylist-view";
    std::filesystem::create_directories(dir);
    Settings settings;
    settings.applyDefaults();
    settings.installDir = dir.string();
    StderrMessageSink sink;
    ProxyStore store(dir.string(), sink);
    const CountryTable countries;
    const size_t count = ProxyStore::kMaxEntries - 6;  // 55 550: above the 50 000 asked for
    fillStore(store, count);

    ProxyListPage::Services s;
    s.settings = &settings;
    s.proxies = &store;
    s.countries = &countries;
    auto start = Clock::now();
    ProxyListPage page(s);
    page.resize(1000, 700);
    page.show();
    app.processEvents();
    std::printf("proxies: %zu\n", store.count());
    std::printf("%-34s %8.1f ms\n", "first fill and show", msSince(start));

    start = Clock::now();
    page.refresh();
    app.processEvents();
    std::printf("%-34s %8.1f ms\n", "refresh (fill + last sort + paint)", msSince(start));

    const char* names[kProxyColumnCount] = {"N",     "IP",      "PORT",      "SPEED",
                                            "STATE", "TYPE(S)", "ANONYMITY", "LOCATION"};
    for (int c = 0; c < kProxyColumnCount; ++c) {
        start = Clock::now();
        page.sortBy(c);
        app.processEvents();
        const double first = msSince(start);
        start = Clock::now();
        page.sortBy(c);
        app.processEvents();
        std::printf("sort by %-26s %8.1f ms (reversed %.1f ms)\n", names[c], first, msSince(start));
    }

    // Filters through the page's own refresh: a type list, an IP mask, a location list.
    struct Case {
        const char* name;
        ProxyFilter filter;
    };
    std::vector<Case> cases(3);
    cases[0].name = "filter types ,HTTP,SOCKS5,";
    cases[0].filter.types = ",HTTP,SOCKS5,";
    cases[1].name = "filter IP mask 10.255.255.255";
    cases[1].filter.ipMask = 0x0AFFFFFFu;
    cases[2].name = "filter locations ,DE,FR,";
    cases[2].filter.locations = ",DE,FR,";
    for (const Case& c : cases) {
        ProxyListRows rows;
        int32_t current = -1;
        const auto entries = store.snapshot();
        start = Clock::now();
        rows.fill(entries, c.filter, current);
        std::printf("%-34s %8.1f ms (%d rows)\n", c.name, msSince(start), rows.count());
    }

    // What a running check costs the window: one report per proxy, each repainting its row.
    const auto entries = store.snapshot();
    start = Clock::now();
    for (size_t i = 0; i < 5000; ++i) {
        page.handleProxyCheck({ui::ProxyCheckReport::Step::Started, entries[i * 7]});
        page.handleProxyCheck({ui::ProxyCheckReport::Step::Finished, entries[i * 7]});
    }
    app.processEvents();
    std::printf("%-34s %8.1f ms\n", "10 000 check reports", msSince(start));
    std::filesystem::remove_all(dir);
    return 0;
}
