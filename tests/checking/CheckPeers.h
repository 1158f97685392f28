#pragma once
// Peers for the checker tests, all on loopback and all stopped with their objects: the
// checker script server, tinyproxy, danted, microsocks, and scripted fake proxies (one that
// forwards with extra headers, one that answers 200 without the marker, one that tunnels
// only, one that hands on what it makes of the origin's answer; the silent one is
// tests/support's) and a squid that caches every page.

#ifndef ORQ_NO_GTEST
#include <gtest/gtest.h>
#define ORQ_PEER_FAILURE(text) ADD_FAILURE() << (text)
#else
#include <cstdio>
#define ORQ_PEER_FAILURE(text) std::fprintf(stderr, "%s\n", std::string(text).c_str())
#endif

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e/E2eHarness.h"
#include "support/SilentPeers.h"

namespace orq::test {

inline bool waitForPort(uint16_t port) {
    return pollUntil([port] { return portAccepts(port); }, 10s);
}

inline void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A peer program on a free loopback port, stopped with the object.
class PeerProcess {
public:
    uint16_t port() const { return m_port; }
    bool running() { return m_child.running(); }
    pid_t pid() const { return m_child.pid(); }

protected:
    bool launch(const std::vector<std::string>& argv) {
        m_child.start(argv, {}, m_dir.file("output.txt"));
        if (waitForPort(m_port)) return true;
        ORQ_PEER_FAILURE(argv[0] + " did not start: " + readFile(m_dir.file("output.txt")));
        return false;
    }
    TempDir m_dir;
    uint16_t m_port = freeLoopbackPort();
    ChildProcess m_child;
};

// orvandelquistram-checker; extra arguments such as --country-code 276 or --auth u:p, and
// a launcher it runs under (as prlimit --nofile=N).
class CheckerScriptServer : public PeerProcess {
public:
    explicit CheckerScriptServer(std::vector<std::string> extra = {},
                                 std::vector<std::string> launcher = {}) {
        std::vector<std::string> argv = std::move(launcher);
        argv.insert(argv.end(),
                    {ORQ_CHECKER_BIN, "--listen", "127.0.0.1:" + std::to_string(m_port)});
        argv.insert(argv.end(), extra.begin(), extra.end());
        launch(argv);
    }
    std::string url(const std::string& path = "/check.php") const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
};

// tinyproxy with extra configuration lines ("DisableViaHeader Yes", "Bind 127.0.0.5").
class Tinyproxy : public PeerProcess {
public:
    explicit Tinyproxy(const std::vector<std::string>& lines = {}) {
        std::string conf = "Port " + std::to_string(m_port) +
                           "\nListen 127.0.0.1\nTimeout 30\nMaxClients 200\n"
                           "Allow 127.0.0.0/8\nLogLevel Critical\n";
        for (const auto& line : lines) conf += line + "\n";
        writeText(m_dir.file("tinyproxy.conf"), conf);
        launch({"tinyproxy", "-d", "-c", m_dir.file("tinyproxy.conf")});
    }
};

// danted serving SOCKS4 and SOCKS5 without authentication.
class Danted : public PeerProcess {
public:
    Danted() {
        const std::string conf = "logoutput: " + m_dir.file("danted.log") +
                                 "\ninternal: 127.0.0.1 port = " + std::to_string(m_port) +
                                 "\nexternal: 127.0.0.1\nclientmethod: none\nsocksmethod: none\n"
                                 "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
                                 "socks pass { from: 0.0.0.0/0 to: 0.0.0.0/0 command: connect }\n";
        writeText(m_dir.file("danted.conf"), conf);
        launch(
            {"danted", "-f", m_dir.file("danted.conf"), "-p", m_dir.file("danted.pid"), "-N", "1"});
    }
};

// microsocks (SOCKS5), with user and password when given.
class Microsocks : public PeerProcess {
public:
    explicit Microsocks(const std::string& user = {}, const std::string& password = {}) {
        std::vector<std::string> argv = {"microsocks", "-i", "127.0.0.1", "-p",
                                         std::to_string(m_port)};
        if (!user.empty()) {
            argv.insert(argv.end(), {"-u", user, "-P", password});
        }
        launch(argv);
    }
};

// A scripted HTTP proxy in a thread of the test.
class FakeProxy {
public:
    enum class Mode {
        Forward,          // forwards GET (origin form) adding extraHeaders; CONNECT tunnels
        OkWithoutMarker,  // answers every request "200 OK" with a page of its own
        TunnelOnly,       // CONNECT works; any GET gets 403
    };

    explicit FakeProxy(Mode mode, std::string extraHeaders = {})
        : m_mode(mode), m_extra(std::move(extraHeaders)) {}
    uint16_t port() const { return m_listener.port(); }
    int connections() const { return m_listener.connections(); }

private:
    bool waitReadable(int fd, int timeoutMs) { return m_listener.waitReadable(fd, timeoutMs); }
    void serve(int fd) {
        std::string head;
        if (!m_listener.readHead(fd, head)) return;
        const bool isConnect = head.rfind("CONNECT ", 0) == 0;
        if (m_mode == Mode::OkWithoutMarker) {
            const std::string body = "<html>WELCOME TO THE HOTEL NETWORK</html>";
            sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                            "\r\n\r\n" + body);
            return;
        }
        if (m_mode == Mode::TunnelOnly && !isConnect) {
            sendAll(fd, "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        // Target: "CONNECT host:port" or "GET http://host:port/path".
        const size_t sp = head.find(' ');
        const size_t sp2 = head.find(' ', sp + 1);
        std::string target = head.substr(sp + 1, sp2 - sp - 1);
        std::string path = "/";
        if (!isConnect) {
            target = target.substr(target.find("://") + 3);
            const size_t slash = target.find('/');
            if (slash != std::string::npos) {
                path = target.substr(slash);
                target = target.substr(0, slash);
            }
        }
        const size_t colon = target.find(':');
        const uint16_t port = colon == std::string::npos
                                  ? 80
                                  : static_cast<uint16_t>(std::stoi(target.substr(colon + 1)));
        const int upstream = connectLoopback(port);
        if (upstream < 0) {
            sendAll(fd, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        if (isConnect) {
            sendAll(fd, "HTTP/1.0 200 Connection established\r\n\r\n");
        } else {
            const size_t lineEnd = head.find("\r\n");
            const size_t headEnd = head.find("\r\n\r\n");
            std::string request = head.substr(0, sp) + " " + path + head.substr(sp2, lineEnd - sp2);
            request += head.substr(lineEnd, headEnd - lineEnd) + "\r\n" + m_extra + "\r\n";
            request += head.substr(headEnd + 4);
            sendAll(upstream, request);
        }
        m_listener.relay(fd, upstream, 10000);
        ::close(upstream);
    }

    Mode m_mode;
    std::string m_extra;
    LoopbackListener m_listener{[this](int fd) { serve(fd); }, 256};
};

// An HTTP proxy in a thread of the test that fetches each GET from its origin (which ends
// the connection after its answer) and hands the answer on as `answer` makes it, `chunk`
// bytes every `pauseMs` when a pause is given. CONNECT is refused.
class ScriptedProxy {
public:
    using Answer = std::function<std::string(const std::string& upstreamAnswer)>;
    explicit ScriptedProxy(Answer answer, size_t chunk = 0, int pauseMs = 0)
        : m_answer(std::move(answer)), m_chunk(chunk), m_pauseMs(pauseMs) {}
    uint16_t port() const { return m_listener.port(); }

private:
    void serve(int fd) {
        std::string head;
        if (!m_listener.readHead(fd, head)) return;
        if (head.rfind("GET http://", 0) != 0) {
            sendAll(fd, "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        // "GET http://127.0.0.1:PORT/path HTTP/1.1": the origin's port and the path.
        const size_t hostStart = head.find("://") + 3;
        const size_t slash = head.find('/', hostStart);
        const size_t colon = head.find(':', hostStart);
        const uint16_t port = uint16_t(std::stoi(head.substr(colon + 1, slash - colon - 1)));
        std::string upstream;
        const int origin = connectLoopback(port);
        if (origin >= 0) {
            sendAll(origin, "GET " + head.substr(slash));
            upstream = readAll(origin, std::chrono::seconds(10));
            ::close(origin);
        }
        const std::string out = m_answer(upstream);
        if (m_pauseMs == 0) {
            sendAll(fd, out);
            return;
        }
        for (size_t at = 0; at < out.size() && !m_listener.stopping(); at += m_chunk) {
            const std::string piece = out.substr(at, m_chunk);
            // The client gone (its time was up): nothing more to send.
            if (::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL) != ssize_t(piece.size()))
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(m_pauseMs));
        }
    }

    Answer m_answer;
    size_t m_chunk;
    int m_pauseMs;
    LoopbackListener m_listener{[this](int fd) { serve(fd); }, 64};
};

inline std::string withBody(const std::string& answer, const std::string& body) {
    const size_t end = answer.find("\r\n\r\n");
    std::string head = answer.substr(0, end);
    const size_t length = head.find("Content-Length: ");
    if (length != std::string::npos) {
        const size_t lineEnd = head.find("\r\n", length);
        head = head.substr(0, length) + "Content-Length: " + std::to_string(body.size()) +
               (lineEnd == std::string::npos ? "" : head.substr(lineEnd));
    }
    return head + "\r\n\r\n" + body;
}

inline std::string bodyOf(const std::string& answer) {
    const size_t end = answer.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

// squid with its memory cache on, told to keep every page and to ignore the client's
// "Pragma: no-cache": the caching proxy that serves an old page as new.
class CachingSquid : public PeerProcess {
public:
    CachingSquid() {
        writeText(m_dir.file("squid.conf"),
                  "http_port 127.0.0.1:" + std::to_string(m_port) +
                      "\nhttp_access allow localhost\nhttp_access deny all\n"
                      "cache_mem 8 MB\nmaximum_object_size_in_memory 1 MB\n"
                      "refresh_pattern . 60 100% 60 override-expire override-lastmod "
                      "ignore-reload ignore-no-store ignore-private\n"
                      "access_log none\ncache_log /dev/null\ncache_store_log none\n"
                      "pid_filename none\ncoredump_dir none\nshutdown_lifetime 0 seconds\n");
        launch({"squid", "-N", "-f", m_dir.file("squid.conf")});
    }
};

}  // namespace orq::test
