#pragma once
// A public judge on loopback, as cpp-httplib serves it: every GET is answered with the
// headers it arrived with and the address it came from, as httpbin's JSON ("/get",
// "/headers") or as plain "Name: value" lines ("/text"), or as the server variables of an
// azenv-style page ("/azenv").

#include <httplib.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

namespace orq::test {

class JudgeServer {
public:
    JudgeServer() {
        m_server.Get(
            R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
                ++m_requests;
                nlohmann::json headers = nlohmann::json::object();
                std::string text;
                std::string variables;
                for (const auto& [name, value] : request.headers) {
                    // httplib adds its own entries for the peer; they are no request headers.
                    if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
                        name == "LOCAL_PORT")
                        continue;
                    headers[name] = value;
                    text += name + ": " + value + "\n";
                    std::string variable = "HTTP_";
                    for (char c : name) variable += c == '-' ? '_' : char(std::toupper(c));
                    variables += variable + " = " + value + "\n";
                }
                if (request.path == "/text") {
                    response.set_content(text, "text/plain");
                } else if (request.path == "/azenv") {
                    response.set_content(variables + "REMOTE_ADDR = " + request.remote_addr + "\n",
                                         "text/plain");
                } else {
                    nlohmann::json body{{"headers", headers}};
                    if (request.path != "/headers") {
                        body["origin"] = request.remote_addr;
                        body["args"] = nlohmann::json::object();
                    }
                    response.set_content(body.dump(2), "application/json");
                }
            });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        if (m_port <= 0) return;
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // A stop() before the server runs would be lost, and the join would wait for ever.
        for (int i = 0; i < 10000 && !m_server.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~JudgeServer() {
        m_server.stop();
        if (m_thread.joinable()) m_thread.join();
    }
    JudgeServer(const JudgeServer&) = delete;
    JudgeServer& operator=(const JudgeServer&) = delete;

    int port() const { return m_port; }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    int requests() const { return m_requests.load(); }

private:
    httplib::Server m_server;
    int m_port = 0;
    std::atomic<int> m_requests{0};
    std::thread m_thread;
};

}  // namespace orq::test
