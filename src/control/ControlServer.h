#pragma once
// Serves the control API over HTTP/1.1: always on the Unix socket (only this user may reach
// its folder), and on a loopback TCP port when control_tcp_port is set in options.ini, where
// every request needs the bearer token and a Host header naming the loopback (so a web page
// that rebinds its name to 127.0.0.1 is refused). Requests run on the main thread through the
// queue; follow streams are sent from the server's own threads.

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace orq::control {

class ControlApi;
class MainThreadQueue;

// Whether a Host header names this machine's loopback at `port` ("127.0.0.1:PORT",
// "localhost:PORT", "[::1]:PORT", or any of them without the port).
bool loopbackHost(const std::string& host, uint16_t port);
// The option of options.ini that opens the TCP port (0 or missing: off).
inline constexpr char kOptionControlTcpPort[] = "control_tcp_port";
// That option's value in the data directory's options.ini; 0 when unset or out of range.
uint16_t controlTcpPort(const std::string& dataDir);

class ControlServer {
public:
    ControlServer(ControlApi& api, MainThreadQueue& queue);
    ~ControlServer();
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    // Listens on the socket (mode 0600) in its folder. A socket file that no server answers
    // is replaced; one that answers is another agent's and is left alone (false).
    bool listenUnix(const std::string& path, std::string& error);
    // Listens on 127.0.0.1:port with the token.
    bool listenTcp(uint16_t port, const std::string& token, std::string& error);
    // Stops both and waits for their threads; the socket file is removed.
    void stop();

private:
    void setUp(httplib::Server& server, const std::string* token, uint16_t port);

    ControlApi& m_api;
    MainThreadQueue& m_queue;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_streams{0};
    std::string m_socketPath;
    std::unique_ptr<httplib::Server> m_unix;
    std::unique_ptr<httplib::Server> m_tcp;
    std::string m_token;
    std::vector<std::thread> m_threads;
};

}  // namespace orq::control
