// Benchmark: the chain check of a two-hop SOCKS5 chain (danted, then microsocks) on loopback,
// 20 times each with the speed test off, on with its 1 MiB default cap, and on through a hop
// that passes 16 KiB every 100 ms; then the background check's round over 10 running chains.
//
//   bench_check_chains

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "checking/ChainChecker.h"
#include "checking/ChainPeers.h"
#include "core/CountryTable.h"
#include "core/EventLogFormatter.h"
#include "core/EventLogStore.h"
#include "core/ProxyStore.h"
#include "core/Settings.h"
#include "core/UiNotifier.h"
#include "engine/EngineContext.h"

using namespace orq;
using namespace orq::test;

namespace {

class QuietSink : public MessageSink {
public:
    void showMessage(const std::string&, const std::string&) override {}
};

}  // namespace

int main() {
    Settings settings;
    settings.applyDefaults();
    settings.chainTimeout = 5;
    settings.useCheckerScript = 0;
    CountryTable countries;
    countries.load(std::string(ORQ_SOURCE_RESOURCES) + "/countries");
    EventLogStore events(settings);
    EventLogFormatter log(settings, events);
    NullUiNotifier ui;
    TempDir dir;
    QuietSink sink;
    ProxyStore store(dir.path(), sink);
    engine::EngineContext context{settings, log, ui, &store};
    checking::ChainChecker checker(context, countries);

    OriginServer origin;
    Danted danted;
    Microsocks microsocks;
    SlowRelay slow(microsocks.port(), 16384, std::chrono::milliseconds(100));
    auto add = [&](uint16_t port) {
        Proxy p;
        p.host = "127.0.0.1";
        p.port = port;
        p.types = kTypeSocks5;
        p.state = kProxyGood;
        return store.addNew(p)->id;
    };
    const std::vector<int32_t> fast = {add(danted.port()), add(microsocks.port())};
    const std::vector<int32_t> slowLinks = {add(danted.port()), add(slow.port())};

    struct Run {
        const char* name;
        std::vector<int32_t> links;
        bool speedTest;
        int times;
    };
    const Run runs[] = {{"speed test off", fast, false, 20},
                        {"speed test on, 1 MiB", fast, true, 20},
                        {"speed test on, slow hop", slowLinks, true, 3}};
    for (const Run& r : runs) {
        checking::ChainTestOptions options;
        if (r.speedTest)
            options.speedTestUrl =
                "http://127.0.0.1:" + std::to_string(origin.port()) + "/bytes/1048576";
        checker.setOptions([options] { return options; });
        double total = 0;
        uint64_t kib = 0;
        int passed = 0;
        for (int i = 0; i < r.times; ++i) {
            auto chain = std::make_shared<Chain>();
            chain->type = kTypeSocks5;
            chain->linkIds = r.links;
            chain->state = kChainChecking;
            checking::ChainCheckReport report;
            const auto start = std::chrono::steady_clock::now();
            passed += checker.checkChain(*chain, &report);
            total +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (report.health && report.health->speedMeasured) kib += report.health->speedKiBs;
        }
        std::printf("%-26s %3d checks %8.1f ms/check  passed %3d  mean speed %llu KiB/s\n", r.name,
                    r.times, total * 1000 / r.times, passed,
                    static_cast<unsigned long long>(kib / uint64_t(r.times)));
    }

    // The background check's work for 10 running chains, speed test on.
    checking::ChainTestOptions options;
    options.speedTestUrl = "http://127.0.0.1:" + std::to_string(origin.port()) + "/bytes/1048576";
    checker.setOptions([options] { return options; });
    std::vector<ChainPtr> running;
    for (int i = 0; i < 10; ++i) {
        auto chain = std::make_shared<Chain>();
        chain->type = kTypeSocks5;
        chain->linkIds = fast;
        chain->state = kChainChecking;
        checker.checkChain(*chain);
        chain->state = kChainRunning;
        running.push_back(chain);
    }
    const auto start = std::chrono::steady_clock::now();
    int passed = 0;
    for (const ChainPtr& c : running) passed += checker.checkRunningChain(*c).passed;
    std::printf(
        "%-26s %3zu chains %8.1f ms/round  passed %3d\n", "background round, 1 MiB", running.size(),
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * 1000,
        passed);
    return 0;
}
