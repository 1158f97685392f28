#include "control/ControlServer.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstring>

#include "control/ApiSupport.h"
#include "control/ControlApi.h"
#include "control/ControlPaths.h"
#include "control/DashboardFiles.h"
#include "control/MainThreadQueue.h"
#include "core/KeyValueFile.h"
#include "core/Options.h"

namespace orq::control {

namespace {

// How long a request waits for the main thread (a page's modal box may hold it).
constexpr std::chrono::seconds kMainThreadWait{30};
// Follow streams open at once (the library serves with at least eight threads).
constexpr int kMaxStreams = 4;
// How often a follow stream looks for new events.
constexpr std::chrono::milliseconds kFollowPoll{200};

std::string lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// True when something accepts connections on the socket file.
bool socketAnswers(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    const bool answers = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return answers;
}

void send(httplib::Response& res, const ControlResponse& response) {
    res.status = response.status;
    const bool json =
        !response.body.empty() && (response.body[0] == '{' || response.body[0] == '[');
    res.set_content(response.body, json ? "application/json" : "text/plain; charset=ISO-8859-1");
}

// An IPv4 address, or an IPv6 one in brackets when `bracketed`.
bool addressLiteral(const std::string& text, bool bracketed) {
    in6_addr out{};
    if (!bracketed) return ::inet_pton(AF_INET, text.c_str(), &out) == 1;
    return text.size() > 2 && text.front() == '[' && text.back() == ']' &&
           ::inet_pton(AF_INET6, text.substr(1, text.size() - 2).c_str(), &out) == 1;
}

// The default addresses, whose Host headers are the loopback names.
bool defaultAddress(const std::string& address) {
    return address == "127.0.0.1" || address == "::1";
}

// A stop() before the server's thread runs its accept loop would be lost and leave that
// thread accepting for ever: the start returns once the loop runs.
void waitUntilRunning(httplib::Server& server) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server.is_running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

bool loopbackHost(const std::string& hostHeader, uint16_t port) {
    const std::string host = lower(hostHeader);
    const std::string p = ":" + std::to_string(port);
    for (const char* name : {"127.0.0.1", "localhost", "[::1]"}) {
        if (host == name || host == std::string(name) + p) return true;
    }
    return false;
}

bool allowedHost(const std::string& hostHeader, uint16_t port, bool beyondLoopback) {
    if (loopbackHost(hostHeader, port)) return true;
    if (!beyondLoopback) return false;
    const std::string p = ":" + std::to_string(port);
    if (hostHeader.size() <= p.size() ||
        hostHeader.compare(hostHeader.size() - p.size(), p.size(), p) != 0)
        return false;
    const std::string address = hostHeader.substr(0, hostHeader.size() - p.size());
    return addressLiteral(address, false) || addressLiteral(address, true);
}

bool sameOrigin(const std::string& origin, const std::string& host) {
    return origin.empty() || lower(origin) == "http://" + lower(host);
}

std::string controlTcpAddress(const std::string& dataDir) {
    const KeyValueFile file = KeyValueFile::load(optionsPath(dataDir));
    return file.get(kOptionControlTcpAddress, "127.0.0.1");
}

uint16_t controlTcpPort(const std::string& dataDir) {
    const KeyValueFile file = KeyValueFile::load(optionsPath(dataDir));
    const std::string text = file.get(kOptionControlTcpPort, "0");
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '\0' || value <= 0 || value > 65535) return 0;
    return uint16_t(value);
}

ControlServer::ControlServer(ControlApi& api, MainThreadQueue& queue)
    : m_api(api), m_queue(queue) {}

ControlServer::~ControlServer() {
    stop();
}

void ControlServer::setUp(httplib::Server& server, const std::string* token, uint16_t port,
                          bool beyondLoopback) {
    server.set_payload_max_length(kMaxBodyBytes);
    server.set_keep_alive_max_count(1000);
    server.set_read_timeout(10, 0);
    server.set_write_timeout(10, 0);
    if (token) {
        server.set_pre_routing_handler(
            [this, port, beyondLoopback](const httplib::Request& req, httplib::Response& res) {
                const std::string host = req.get_header_value("Host");
                if (!allowedHost(host, port, beyondLoopback)) {
                    send(res, errorReply(403, "THIS HOST NAME IS NOT ALLOWED."));
                    return httplib::Server::HandlerResponse::Handled;
                }
                // Another site's page may send requests here; it never gets an answer to one.
                if (!sameOrigin(req.get_header_value("Origin"), host) ||
                    req.get_header_value("Sec-Fetch-Site") == "cross-site") {
                    send(res, errorReply(403, "REQUESTS FROM OTHER SITES ARE NOT ALLOWED."));
                    return httplib::Server::HandlerResponse::Handled;
                }
                if (req.path.compare(0, 4, "/v1/") != 0) {
                    serveDashboard(req, res);
                    return httplib::Server::HandlerResponse::Handled;
                }
                const std::string auth = req.get_header_value("Authorization");
                const std::string prefix = "Bearer ";
                const std::string given = auth.compare(0, prefix.size(), prefix) == 0
                                              ? auth.substr(prefix.size())
                                              : std::string();
                if (!sameSecret(given, m_token)) {
                    res.set_header("WWW-Authenticate", "Bearer");
                    send(res, errorReply(401, "A VALID BEARER TOKEN IS NEEDED."));
                    return httplib::Server::HandlerResponse::Handled;
                }
                return httplib::Server::HandlerResponse::Unhandled;
            });
        server.set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
            for (const auto& [name, value] : dashboardHeaders()) res.set_header(name, value);
        });
    }
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
        ControlRequest request;
        request.method = req.method;
        request.path = req.path;
        for (const auto& [key, value] : req.params) request.query[key] = value;
        request.body = req.body;
        ControlResponse response;
        const bool ran = m_queue.run([&] { response = m_api.handle(request); }, kMainThreadWait);
        if (!ran) {
            send(res, errorReply(503, "THE AGENT IS BUSY OR ENDING; TRY AGAIN."));
            return;
        }
        if (!response.stream) {
            send(res, response);
            return;
        }
        // Each stream holds one of the server's threads: a few are kept for other requests.
        if (m_streams.fetch_add(1) >= kMaxStreams) {
            --m_streams;
            send(res, errorReply(503, "TOO MANY EVENT STREAMS ARE OPEN; END ONE FIRST."));
            return;
        }
        auto stream = std::move(response.stream);
        res.status = 200;
        res.set_chunked_content_provider(
            "application/x-ndjson",
            [this, stream](size_t, httplib::DataSink& sink) {
                while (!m_stopping.load()) {
                    std::string chunk;
                    if (!stream(chunk)) break;
                    if (!chunk.empty()) {
                        if (!sink.write(chunk.data(), chunk.size())) return false;
                        continue;
                    }
                    if (!sink.is_writable()) return false;
                    std::this_thread::sleep_for(kFollowPoll);
                }
                sink.done();
                return true;
            },
            [this](bool) { --m_streams; });
    };
    const std::string all = R"(/.*)";
    server.Get(all, handler);
    server.Post(all, handler);
    server.Put(all, handler);
    server.Patch(all, handler);
    server.Delete(all, handler);
}

bool ControlServer::listenUnix(const std::string& path, std::string& error) {
    if (path.size() >= sizeof(sockaddr_un{}.sun_path)) {
        error = "the socket path " + path + " is too long";
        return false;
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            error = path + " exists and is no socket";
            return false;
        }
        if (socketAnswers(path)) {
            error = "another agent serves " + path;
            return false;
        }
        ::unlink(path.c_str());
    }
    auto server = std::make_unique<httplib::Server>();
    server->set_address_family(AF_UNIX);
    setUp(*server, nullptr, 0, false);
    // The folder is this user's alone; the socket is too, from its first moment.
    const mode_t old = ::umask(0177);
    const bool bound = server->bind_to_port(path.c_str(), 80);
    ::umask(old);
    if (!bound) {
        error = "cannot listen on " + path + ": " + std::strerror(errno);
        return false;
    }
    ::chmod(path.c_str(), 0600);
    m_socketPath = path;
    httplib::Server* s = server.get();
    m_unix = std::move(server);
    m_threads.emplace_back([s] { s->listen_after_bind(); });
    waitUntilRunning(*s);
    return true;
}

void ControlServer::serveDashboard(const httplib::Request& req, httplib::Response& res) const {
    if (req.method != "GET" && req.method != "HEAD") {
        send(res, errorReply(405, "METHOD NOT ALLOWED FOR " + req.path));
        return;
    }
    std::optional<DashboardFile> file = dashboardFile(m_dashboardDir, req.path);
    if (!file) {
        send(res, errorReply(404, "NO SUCH PATH: " + req.path));
        return;
    }
    res.status = 200;
    res.set_content(std::move(file->body), file->contentType.c_str());
}

bool ControlServer::listenTcp(const std::string& address, uint16_t port, const std::string& token,
                              const std::string& dashboardDir, std::string& error) {
    if (!addressLiteral(address, false) && !addressLiteral("[" + address + "]", true)) {
        error = "control_tcp_address " + address + " is no IPv4 or IPv6 address";
        return false;
    }
    m_token = token;
    m_dashboardDir = dashboardDir;
    auto server = std::make_unique<httplib::Server>();
    if (address.find(':') != std::string::npos) server->set_address_family(AF_INET6);
    setUp(*server, &m_token, port, !defaultAddress(address));
    if (!server->bind_to_port(address.c_str(), port)) {
        error = "cannot listen on " + address + ":" + std::to_string(port) + ": " +
                std::strerror(errno);
        return false;
    }
    httplib::Server* s = server.get();
    m_tcp = std::move(server);
    m_threads.emplace_back([s] { s->listen_after_bind(); });
    waitUntilRunning(*s);
    return true;
}

void ControlServer::stop() {
    m_stopping = true;
    if (m_unix) m_unix->stop();
    if (m_tcp) m_tcp->stop();
    for (std::thread& t : m_threads)
        if (t.joinable()) t.join();
    m_threads.clear();
    if (!m_socketPath.empty()) {
        ::unlink(m_socketPath.c_str());
        m_socketPath.clear();
    }
    m_unix.reset();
    m_tcp.reset();
}

}  // namespace orq::control
