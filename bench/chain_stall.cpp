// Benchmark (not a test): the agent's CPU time while every proxy of every chain is dead or
// silent and failover keeps trying, and while it idles afterwards, each as a share of the
// time that passed. A share near 0 is what a waiting agent should cost; near 1 is a spin.
//
//   bench_chain_stall [requests, default 3]

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "ChainAgent.h"

using namespace orq;
using namespace orq::test;
using namespace std::chrono_literals;

namespace {

int g_requests = 3;

double seconds(SteadyClock::duration d) {
    return std::chrono::duration<double>(d).count();
}

TEST(ChainStall, CpuShareWhileChainsFailAndAfter) {
    OriginServer origin;
    SilentPeer silent;
    DeadPort dead;
    DeadPort dead2;
    auto agent = prepareChainAgent(
        {{"DEAD", dead.port(), kTypeSocks5},
         {"DEAD2", dead2.port(), kTypeSocks5},
         {"SILENT", silent.port(), kTypeSocks5}},
        {{"dead", kTypeSocks5, {"DEAD", "DEAD2"}}, {"silent", kTypeSocks5, {"SILENT", "DEAD"}, 0}},
        [](Settings& s) {
            s.chainTimeout = 1;
            s.blockRequestsIfChainFailed = 0;
            s.selectAnotherChainIfFailed = 1;
            s.chainAttempts = 4;
            s.selectionMode = 2;
            s.markProxyBadAfterFailures = 0;
        });
    ASSERT_TRUE(agent->start()) << agent->output();
    const pid_t pid = agent->process.pid();
    const double tick = double(::sysconf(_SC_CLK_TCK));
    const std::string url = "http://127.0.0.1:" + std::to_string(origin.port()) + "/bytes/100";

    const auto started = SteadyClock::now();
    const long long cpuBefore = cpuTicks(pid);
    for (int i = 0; i < g_requests; ++i) curlThrough({"--socks5", agent->proxy()}, url, 40);
    const double failingWall = seconds(SteadyClock::now() - started);
    const double failingCpu = double(cpuTicks(pid) - cpuBefore) / tick;

    const long long idleBefore = cpuTicks(pid);
    const auto idleStart = SteadyClock::now();
    std::this_thread::sleep_for(3s);
    const double idleWall = seconds(SteadyClock::now() - idleStart);
    const double idleCpu = double(cpuTicks(pid) - idleBefore) / tick;
    EXPECT_EQ(agent->stop(), 0);

    std::printf("%d failing requests: %.2f s CPU in %.2f s (share %.3f)\n", g_requests, failingCpu,
                failingWall, failingCpu / failingWall);
    std::printf("idle afterwards: %.2f s CPU in %.2f s (share %.3f)\n", idleCpu, idleWall,
                idleCpu / idleWall);
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (argc > 1) g_requests = std::max(1, std::atoi(argv[1]));
    return RUN_ALL_TESTS();
}
