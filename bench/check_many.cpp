// Benchmark: a found list as a check sees it. 5,000 proxies of which 4,500 never answer
// (half accept the connection and stay silent, half never complete it: their listener's
// queue is full, so the connection attempt waits for the time-out), the rest live loopback
// peers (tinyproxy, danted, microsocks), checked against the checker script with the
// default number of checks at once and every check type on.
//
//   bench_check_many [proxies, default 5000] [dead, default 4500] [time-out s, default 7]
//                    [checks at once, default 64]

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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

ProxyPtr proxyAt(uint16_t port) {
    auto p = std::make_shared<Proxy>();
    p->host = "127.0.0.1";
    p->port = port;
    return p;
}

// A listener that never accepts, its queue filled: further connection attempts are left
// unanswered, as a host that drops them.
class FullQueue {
public:
    FullQueue() {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(m_fd, 0) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            std::perror("listen");
            std::exit(1);
        }
        m_port = ntohs(a.sin_port);
        // Fill the queue.
        for (int i = 0; i < 4; ++i) {
            const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
            m_fillers.push_back(c);
        }
        ::usleep(200000);
    }
    ~FullQueue() {
        for (int c : m_fillers) ::close(c);
        ::close(m_fd);
    }
    uint16_t port() const { return m_port; }

private:
    int m_fd = -1;
    uint16_t m_port = 0;
    std::vector<int> m_fillers;
};

}  // namespace

int main(int argc, char** argv) {
    const size_t total = argc > 1 ? size_t(std::atol(argv[1])) : 5000;
    const size_t dead = argc > 2 ? size_t(std::atol(argv[2])) : 4500;
    const unsigned timeout = argc > 3 ? unsigned(std::atoi(argv[3])) : 7;
    const unsigned atOnce = argc > 4 ? unsigned(std::atoi(argv[4])) : 64;
    Settings settings;
    settings.applyDefaults();
    settings.checkTimeout = timeout;
    settings.checksAtOnce = atOnce;
    settings.publicLocalAddresses = std::vector<std::string>{};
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
    std::vector<std::unique_ptr<SilentPeer>> silent;
    std::vector<std::unique_ptr<FullQueue>> unanswered;
    for (int i = 0; i < 4; ++i) tinyproxies.push_back(std::make_unique<Tinyproxy>());
    for (int i = 0; i < 2; ++i) danteds.push_back(std::make_unique<Danted>());
    for (int i = 0; i < 2; ++i) microsockses.push_back(std::make_unique<Microsocks>());
    for (int i = 0; i < 8; ++i) silent.push_back(std::make_unique<SilentPeer>());
    for (int i = 0; i < 4; ++i) unanswered.push_back(std::make_unique<FullQueue>());

    std::vector<ProxyPtr> proxies;
    for (size_t i = 0; i < total; ++i) {
        if (i % 10 < 10 * (total - dead) / total) {
            const size_t k = i / 10;
            if (k % 4 < 2)
                proxies.push_back(proxyAt(tinyproxies[k % 4]->port()));
            else if (k % 4 == 2)
                proxies.push_back(proxyAt(danteds[k % 2]->port()));
            else
                proxies.push_back(proxyAt(microsockses[k % 2]->port()));
        } else if (i % 2 == 0) {
            proxies.push_back(proxyAt(silent[i % silent.size()]->port()));
        } else {
            proxies.push_back(proxyAt(unanswered[i % unanswered.size()]->port()));
        }
    }

    std::printf("%zu proxies, %zu never answer; time-out %u s, %u checks at once\n", total, dead,
                timeout, atOnce);
    NullUiNotifier page;
    checking::ProxyCheckRun check(settings, checker, page, nullptr);
    const auto start = std::chrono::steady_clock::now();
    if (!check.start(proxies)) {
        std::printf("refused: %s\n", check.refusal().c_str());
        return 1;
    }
    auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    double nextReport = 30;
    while (check.running()) {
        ::usleep(200000);
        if (elapsed() >= nextReport) {
            const checking::CheckTally t = check.tally();
            std::printf("  %6.0f s: checked %zu of %zu, good %zu, bad %zu\n", elapsed(), t.checked,
                        t.total, t.good, t.bad);
            std::fflush(stdout);
            nextReport += 30;
        }
    }
    check.wait();
    const checking::CheckTally t = check.tally();
    std::printf("checked %zu in %.1f s (%.1f min): good %zu, bad %zu\n", t.checked, elapsed(),
                elapsed() / 60, t.good, t.bad);

    // The same list again, aborted while its checks wait on the silent proxies (as the
    // shutdown does): how long the abort takes to end every thread.
    checking::ProxyCheckRun aborted(settings, checker, page, nullptr);
    if (!aborted.start(proxies)) return 1;
    ::sleep(2);
    const auto abortStart = std::chrono::steady_clock::now();
    aborted.abort();
    aborted.wait();
    std::printf(
        "abort while checking: every thread ended in %.0f ms\n",
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - abortStart)
            .count());
    return 0;
}
