#pragma once
// What the chain tests beyond the basic shapes share: peer programs on loopback (optionally
// with more environment), a proxy that accepts and never answers, an agent whose data
// directory holds the given proxies and chains, its events, and its CPU time.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AgentProcess.h"
#include "E2eHarness.h"
#include "core/ChainStore.h"
#include "core/ProxyStore.h"
#include "support/SilentPeers.h"

namespace orq::test {

// A peer program on a free loopback port, stopped with the object.
class PeerProgram {
public:
    bool start(std::vector<std::string> argv, const std::map<std::string, std::string>& env = {}) {
        m_child.start(argv, env, m_dir.file("output.txt"));
        return pollUntil([&] { return !m_child.running() || portAccepts(m_port); }) &&
               m_child.running();
    }
    uint16_t port() const { return m_port; }
    std::string file(const std::string& name) const { return m_dir.file(name); }

private:
    TempDir m_dir;
    uint16_t m_port = freeLoopbackPort();
    ChildProcess m_child;
};

// microsocks, danted (SOCKS4 and SOCKS5) and tinyproxy, each started with `env`.
struct PeerSet {
    explicit PeerSet(const std::map<std::string, std::string>& env = {}) {
        started = microsocks.start(
            {"microsocks", "-i", "127.0.0.1", "-p", std::to_string(microsocks.port())}, env);
        std::ofstream(tiny.file("tinyproxy.conf"))
            << "Port " << tiny.port()
            << "\nListen 127.0.0.1\nTimeout 30\nAllow 127.0.0.0/8\nLogLevel Critical\n";
        started =
            started && tiny.start({"tinyproxy", "-d", "-c", tiny.file("tinyproxy.conf")}, env);
        std::ofstream(danted.file("danted.conf"))
            << "logoutput: " << danted.file("danted.log")
            << "\ninternal: 127.0.0.1 port = " << danted.port()
            << "\nexternal: 127.0.0.1\nclientmethod: none\nsocksmethod: none\n"
               "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
               "socks pass { from: 0.0.0.0/0 to: 0.0.0.0/0 command: connect }\n";
        started = started && danted.start({"danted", "-f", danted.file("danted.conf"), "-p",
                                           danted.file("danted.pid"), "-N", "1"},
                                          env);
    }
    PeerProgram microsocks, tiny, danted;
    bool started = false;
};

// A proxy-list entry of the prepared data directory (a good proxy on 127.0.0.1), by the name
// the chains use.
struct LinkSpec {
    std::string name;
    uint16_t port;
    uint16_t types;
    std::string login = {};
    std::string password = {};
};

struct ChainSpec {
    std::string name;
    uint8_t type;
    std::vector<std::string> links;  // link names
    uint32_t defaultFlag = 1;
    uint8_t state = kChainStopped;
    uint32_t port = 0;  // 0: a free port
};

// An agent whose data directory holds the links, the `extra` proxies and the chains, with the
// settings `edit` leaves.
template <typename Edit>
std::unique_ptr<AgentProcess> prepareChainAgent(const std::vector<LinkSpec>& links,
                                                const std::vector<ChainSpec>& chains, Edit edit,
                                                const std::vector<Proxy>& extra = {}) {
    auto agent = std::make_unique<AgentProcess>(edit);
    CollectingSink sink;
    ProxyStore proxies(agent->home.path(), sink);
    std::map<std::string, int32_t> ids;
    for (const auto& l : links) {
        Proxy p;
        p.host = "127.0.0.1";
        p.port = l.port;
        p.types = l.types;
        p.state = kProxyGood;
        p.login = l.login;
        p.password = l.password;
        ids[l.name] = proxies.addNew(p)->id;
    }
    for (const auto& p : extra) ids["X" + std::to_string(ids.size())] = proxies.addNew(p)->id;
    EXPECT_TRUE(proxies.save());
    ChainStore store(agent->home.path(), sink, proxies);
    for (const auto& c : chains) {
        std::vector<int32_t> linkIds;
        for (const auto& l : c.links) {
            const auto it = ids.find(l);
            EXPECT_NE(it, ids.end()) << l;
            if (it != ids.end()) linkIds.push_back(it->second);
        }
        store.addNewChain(c.name, c.port ? c.port : freeLoopbackPort(), c.state, c.type, 0, 0, 1, 1,
                          c.defaultFlag, linkIds);
    }
    EXPECT_TRUE(store.save());
    EXPECT_EQ(sink.messages, "");
    return agent;
}

inline std::vector<std::string> eventsOfType(const std::vector<LogEvent>& events, uint8_t type) {
    std::vector<std::string> out;
    for (const auto& e : events)
        if (e.type == type) out.push_back(e.description);
    return out;
}

// The proxies of the agent's proxies.dat (after stop()), by port.
inline std::map<uint32_t, ProxyPtr> savedProxiesByPort(const AgentProcess& agent) {
    CollectingSink sink;
    ProxyStore proxies(agent.home.path(), sink);
    std::map<uint32_t, ProxyPtr> out;
    if (!proxies.load()) return out;
    for (const auto& p : proxies.snapshot()) out[p->port] = p;
    return out;
}

// User plus system CPU time of a process in clock ticks; -1 when it cannot be read.
inline long long cpuTicks(pid_t pid) {
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    // The command name may hold spaces: the fields are counted after its closing parenthesis.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    long long utime = -1, stime = -1;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14) utime = std::stoll(field);
        if (i == 15) {
            stime = std::stoll(field);
            break;
        }
    }
    return utime < 0 || stime < 0 ? -1 : utime + stime;
}

inline std::string curlThrough(const std::vector<std::string>& proxyArgs, const std::string& target,
                               int seconds = 20) {
    std::vector<std::string> argv = {"curl", "-s", "-m", std::to_string(seconds)};
    argv.insert(argv.end(), proxyArgs.begin(), proxyArgs.end());
    argv.push_back(target);
    std::string body;
    runCommand(argv, body, std::chrono::seconds(seconds + 10));
    return body;
}

}  // namespace orq::test
