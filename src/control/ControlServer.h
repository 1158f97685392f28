#pragma once
// Serves the control API over HTTP/1.1: always on the Unix socket (only this user may reach
// its folder), and on a loopback TCP port when control_tcp_port is set in options.ini, where
// every API request needs the bearer token and a Host header naming the loopback (so a web
// page that rebinds its name to 127.0.0.1 is refused), and a browser's Origin must be that
// same host. The TCP port also serves the dashboard's shipped files (no token: the login page
// asks for it). Requests run on the main thread through the queue; follow streams are sent
// from the server's own threads.

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace orq::control {

class ControlApi;
class MainThreadQueue;

// Whether a Host header names this machine's loopback at `port` ("127.0.0.1:PORT",
// "localhost:PORT", "[::1]:PORT", or any of them without the port).
bool loopbackHost(const std::string& host, uint16_t port);
// Whether a Host header may reach the TCP port: a loopback name, or, with the port bound
// beyond the loopback on purpose, an address literal with the port (a name rebound by
// another site is never an address).
bool allowedHost(const std::string& host, uint16_t port, bool beyondLoopback);
// Whether a browser's Origin header is the page of that same (allowed) host; a request
// without one (curl, the client) passes.
bool sameOrigin(const std::string& origin, const std::string& host);
// The option of options.ini that opens the TCP port (0 or missing: off).
inline constexpr char kOptionControlTcpPort[] = "control_tcp_port";
// That option's value in the data directory's options.ini; 0 when unset or out of range.
uint16_t controlTcpPort(const std::string& dataDir);
// The address the TCP port binds: control_tcp_address in options.ini, 127.0.0.1 when unset.
inline constexpr char kOptionControlTcpAddress[] = "control_tcp_address";
std::string controlTcpAddress(const std::string& dataDir);

class ControlServer {
public:
    ControlServer(ControlApi& api, MainThreadQueue& queue);
    ~ControlServer();
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    // Listens on the socket (mode 0600) in its folder. A socket file that no server answers
    // is replaced; one that answers is another agent's and is left alone (false).
    bool listenUnix(const std::string& path, std::string& error);
    // Listens on address:port (an IPv4 or IPv6 address literal) with the token, serving the
    // dashboard's files from dashboardDir.
    bool listenTcp(const std::string& address, uint16_t port, const std::string& token,
                   const std::string& dashboardDir, std::string& error);
    // Stops both and waits for their threads; the socket file is removed.
    void stop();

private:
    void setUp(httplib::Server& server, const std::string* token, uint16_t port,
               bool beyondLoopback);
    void serveDashboard(const httplib::Request& req, httplib::Response& res) const;

    ControlApi& m_api;
    MainThreadQueue& m_queue;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_streams{0};
    std::string m_socketPath;
    std::unique_ptr<httplib::Server> m_unix;
    std::unique_ptr<httplib::Server> m_tcp;
    std::string m_token;
    std::string m_dashboardDir;
    std::vector<std::thread> m_threads;
};

}  // namespace orq::control
