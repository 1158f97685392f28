#pragma once
// A certificate authority of the test's own and a server certificate it signed for
// 127.0.0.1, made with the openssl command in a temporary folder; and an HTTPS server on
// loopback (cpp-httplib) that uses them.

#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace orq::test {

class TestCa {
public:
    TestCa() {
        char pattern[] = "/tmp/orq-test-ca-XXXXXX";
        m_dir = mkdtemp(pattern) ? pattern : "";
        const std::string d = m_dir;
        const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes ";
        m_ok = !d.empty() &&
               run("openssl req -x509" + ec + "-keyout " + d + "/ca.key -out " + d +
                   "/ca.crt -days 2 -subj /CN=ORQ-Test-CA") &&
               run("openssl req" + ec + "-keyout " + d + "/server.key -out " + d +
                   "/server.csr -subj /CN=127.0.0.1") &&
               run("printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\\n' > " + d + "/ext.cnf") &&
               run("openssl x509 -req -in " + d + "/server.csr -CA " + d + "/ca.crt -CAkey " + d +
                   "/ca.key -CAcreateserial -out " + d + "/server.crt -days 2 -extfile " + d +
                   "/ext.cnf");
    }
    ~TestCa() {
        std::error_code ec;
        if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ec);
    }
    TestCa(const TestCa&) = delete;
    TestCa& operator=(const TestCa&) = delete;

    bool ok() const { return m_ok; }
    std::string caFile() const { return m_dir + "/ca.crt"; }
    std::string certificate() const { return m_dir + "/server.crt"; }
    std::string key() const { return m_dir + "/server.key"; }

private:
    static bool run(const std::string& command) {
        return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
    }
    std::string m_dir;
    bool m_ok = false;
};

// Serves what the test sets up on its httplib server, over TLS with the test CA's certificate.
class HttpsServer {
public:
    explicit HttpsServer(const TestCa& ca) : m_server(ca.certificate().c_str(), ca.key().c_str()) {}
    ~HttpsServer() {
        m_server.stop();
        if (m_thread.joinable()) m_thread.join();
    }
    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;

    httplib::SSLServer& server() { return m_server; }
    // Starts serving; the port it took.
    int start() {
        m_port = m_server.bind_to_any_port("127.0.0.1");
        if (m_port <= 0) return m_port;
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // A stop() before the server runs would be lost, and the join would wait for ever.
        for (int i = 0; i < 10000 && !m_server.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return m_port;
    }
    std::string url(const std::string& path) const {
        return "https://127.0.0.1:" + std::to_string(m_port) + path;
    }

private:
    httplib::SSLServer m_server;
    int m_port = 0;
    std::thread m_thread;
};

}  // namespace orq::test
