// Benchmark: checking 100 live loopback proxies (tinyproxy, danted, microsocks) and 100 dead
// ones (50 refusing connections, 50 accepting and never answering) with 3 checker threads,
// every check type switched on.
//
//   bench_check_proxies [check time-out in seconds, default 1] [nosilent]
//
// Then the live ones again with the speed test on: a 64 KiB and a 1 MiB download from a
// loopback origin through every proxy that passed.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "checking/CheckPeers.h"
#include "checking/ProxyCheckThread.h"
#include "checking/ProxyChecker.h"
#include "core/CountryTable.h"
#include "core/Settings.h"
#include "core/UiNotifier.h"

using namespace orq;
using namespace orq::test;

namespace {

double run(const char* name, Settings& settings, const checking::ProxyChecker& checker,
           const std::vector<ProxyPtr>& proxies) {
    NullUiNotifier page;
    checking::ProxyCheckRun check(settings, checker, page, nullptr);
    const auto start = std::chrono::steady_clock::now();
    check.start(proxies, 3);
    pollUntil([&] { return !check.running(); }, std::chrono::hours(1));
    check.wait();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    size_t good = 0;
    uint64_t responseTotal = 0;
    for (const auto& p : proxies) {
        if (p->state.load() == kProxyGood) {
            ++good;
            responseTotal += p->responseTime;
        }
    }
    std::printf("%-28s %4zu proxies %7.2f s  %7.1f ms/proxy  good %3zu  mean response %llu ms\n",
                name, proxies.size(), seconds, seconds * 1000 / double(proxies.size()), good,
                good ? static_cast<unsigned long long>(responseTotal / good) : 0ULL);
    return seconds;
}

ProxyPtr proxyAt(uint16_t port) {
    auto p = std::make_shared<Proxy>();
    p->host = "127.0.0.1";
    p->port = port;
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    const unsigned timeout = argc > 1 ? static_cast<unsigned>(std::atoi(argv[1])) : 1;
    Settings settings;
    settings.applyDefaults();
    settings.checkTimeout = timeout;
    settings.checkHttp = settings.checkHttps = settings.checkSocks4 = settings.checkSocks4a =
        settings.checkSocks5 = settings.checkSocks5Auth = 1;
    CountryTable countries;
    countries.load(std::string(ORQ_SOURCE_RESOURCES) + "/countries");
    CheckerScriptServer script({"--country-code", "276"});
    settings.checkerScriptUrl = script.url();
    checking::ProxyChecker checker(settings, countries, nullptr);

    std::vector<std::unique_ptr<Tinyproxy>> tinyproxies;
    std::vector<std::unique_ptr<Danted>> danteds;
    std::vector<std::unique_ptr<Microsocks>> microsockses;
    for (int i = 0; i < 4; ++i) tinyproxies.push_back(std::make_unique<Tinyproxy>());
    for (int i = 0; i < 2; ++i) danteds.push_back(std::make_unique<Danted>());
    for (int i = 0; i < 2; ++i) microsockses.push_back(std::make_unique<Microsocks>());
    SilentPeer silent;

    std::vector<ProxyPtr> viaTinyproxy, viaDanted, viaMicrosocks, refused, silentOnes;
    for (int i = 0; i < 60; ++i) viaTinyproxy.push_back(proxyAt(tinyproxies[i % 4]->port()));
    for (int i = 0; i < 20; ++i) viaDanted.push_back(proxyAt(danteds[i % 2]->port()));
    for (int i = 0; i < 20; ++i) viaMicrosocks.push_back(proxyAt(microsockses[i % 2]->port()));
    for (int i = 0; i < 50; ++i) refused.push_back(proxyAt(freeLoopbackPort()));
    for (int i = 0; i < 50; ++i) silentOnes.push_back(proxyAt(silent.port()));
    const bool skipSilent = argc > 2;
    std::vector<ProxyPtr> live = viaTinyproxy;
    live.insert(live.end(), viaDanted.begin(), viaDanted.end());
    live.insert(live.end(), viaMicrosocks.begin(), viaMicrosocks.end());

    std::printf("check time-out %u s, 3 threads, all six check types\n", timeout);
    // The first run also pays for the peers' warm-up (danted's and tinyproxy's first
    // workers), so the whole set is run twice.
    run("live: all 100, first run", settings, checker, live);
    run("live: all 100, second run", settings, checker, live);
    run("live: tinyproxy (HTTP)", settings, checker, viaTinyproxy);
    run("live: danted (SOCKS4/5)", settings, checker, viaDanted);
    run("live: microsocks (SOCKS5)", settings, checker, viaMicrosocks);
    run("dead: connection refused", settings, checker, refused);
    if (!skipSilent) run("dead: silent", settings, checker, silentOnes);

    OriginServer origin;
    for (const unsigned kib : {64u, 1024u}) {
        settings.speedTestUrl = "http://127.0.0.1:" + std::to_string(origin.port()) + "/bytes/" +
                                std::to_string(kib * 1024);
        const std::string name = "live, speed test " + std::to_string(kib) + " KiB";
        run(name.c_str(), settings, checker, live);
    }
    return 0;
}
