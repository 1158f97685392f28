// Writes a data directory for the chain benchmark through the program's own stores: the
// settings (listen port, agent on), one SOCKS5 proxy per given port, and a default SOCKS5
// chain through all of them in the order given.
//
//   bench_chain_setup DATA_DIR LISTEN_PORT CHAIN_PORT PROXY_PORT...
//
// With --requests it prints the REQUEST events of DATA_DIR's logs.dat instead, one a line,
// so the benchmark can see which hops its requests took:
//
//   bench_chain_setup --requests DATA_DIR

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/ChainStore.h"
#include "core/EventLogStore.h"
#include "core/MessageSink.h"
#include "core/ProxyStore.h"
#include "core/Records.h"
#include "core/Settings.h"

using namespace orq;

namespace {

class PrintingSink : public MessageSink {
public:
    void showMessage(const std::string& title, const std::string& text) override {
        std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    }
};

bool parsePort(const char* text, uint32_t& port) {
    char* end = nullptr;
    const unsigned long v = std::strtoul(text, &end, 10);
    if (end == text || *end != '\0' || v == 0 || v > 65535) return false;
    port = static_cast<uint32_t>(v);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--requests") {
        PrintingSink sink;
        Settings settings;
        settings.installDir = argv[2];
        EventLogStore events(settings);
        if (!events.load(sink)) return 1;
        for (const LogEvent& e : events.snapshot()) {
            if (e.type != kEventRequest) continue;
            std::string line = e.description;
            for (char& c : line)
                if (c == '\n') c = '|';
            std::printf("%s\n", line.c_str());
        }
        return 0;
    }
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s DATA_DIR LISTEN_PORT CHAIN_PORT PROXY_PORT...\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    uint32_t listenPort = 0;
    uint32_t chainPort = 0;
    if (!parsePort(argv[2], listenPort) || !parsePort(argv[3], chainPort)) {
        std::fprintf(stderr, "bad port\n");
        return 2;
    }
    PrintingSink sink;
    Settings settings;
    settings.installDir = dir;
    settings.applyDefaults();
    settings.listenPort = listenPort;
    settings.agentOn = 1;
    if (!settings.save(sink)) return 1;

    ProxyStore proxies(dir, sink);
    ChainStore chains(dir, sink, proxies);
    proxies.setChainStore(&chains);
    std::vector<int32_t> links;
    for (int i = 4; i < argc; ++i) {
        uint32_t port = 0;
        if (!parsePort(argv[i], port)) {
            std::fprintf(stderr, "bad port %s\n", argv[i]);
            return 2;
        }
        Proxy p;
        p.host = "127.0.0.1";
        p.port = port;
        p.types = kTypeSocks5;
        p.state = kProxyGood;
        p.anonymity = kAnonHigh;
        links.push_back(proxies.addNew(p)->id);
    }
    // A default chain must not be of unknown anonymity, or the engine refuses it.
    chains.addNewChain("bench chain", chainPort, kChainRunning, kTypeSocks5, 0, kAnonHigh, 0, 1, 1,
                       links);
    if (!proxies.save() || !chains.save()) return 1;
    return 0;
}
