#include "CtlClient.h"

#include <httplib.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>

namespace orq::ctl {

Client::Client(std::string socketPath)
    : m_socket(std::move(socketPath)), m_http(std::make_unique<httplib::Client>(m_socket)) {
    m_http->set_address_family(AF_UNIX);
    m_http->set_keep_alive(true);
    m_http->set_connection_timeout(5, 0);
    // The agent answers once its main loop took the request (a desktop's modal box may hold
    // it up to half a minute).
    m_http->set_read_timeout(60, 0);
}

Client::~Client() = default;

Reply Client::request(const std::string& method, const std::string& path, const std::string& body,
                      const std::string& type) {
    httplib::Result result = [&] {
        if (method == "GET") return m_http->Get(path);
        if (method == "DELETE") return m_http->Delete(path, body, type);
        if (method == "PUT") return m_http->Put(path, body, type);
        if (method == "PATCH") return m_http->Patch(path, body, type);
        return m_http->Post(path, body, type);
    }();
    Reply reply;
    if (!result) return reply;
    reply.status = result->status;
    reply.body = result->body;
    reply.json = Json::parse(reply.body, nullptr, false);
    if (reply.json.is_discarded()) reply.json = nullptr;
    return reply;
}

Reply Client::get(const std::string& path) {
    return request("GET", path, {}, {});
}

Reply Client::send(const std::string& method, const std::string& path, const std::string& body,
                   const std::string& type) {
    return request(method, path, body, type);
}

int Client::follow(const std::string& path, const std::function<bool(const std::string&)>& line) {
    // A quiet log sends nothing for hours: the stream waits as long as the user does.
    m_http->set_read_timeout(std::chrono::hours(24 * 365));
    std::string pending;
    int status = 0;
    auto result = m_http->Get(
        path,
        [&](const httplib::Response& response) {
            status = response.status;
            return true;
        },
        [&](const char* data, size_t size) {
            pending.append(data, size);
            size_t end;
            while ((end = pending.find('\n')) != std::string::npos) {
                if (!line(pending.substr(0, end))) return false;
                pending.erase(0, end + 1);
            }
            return true;
        });
    if (!result && status == 0) return 0;
    return status;
}

int Client::fail(const Reply& reply) const {
    if (reply.status == 0) {
        std::fprintf(stderr,
                     "orvandelquistram-ctl: no agent answers on %s (is orvandelquistram-agent or "
                     "the desktop program running?)\n",
                     m_socket.c_str());
        return kNoAgent;
    }
    if (reply.ok()) return kDone;
    std::string message = reply.body;
    if (reply.json.is_object() && reply.json.contains("error") && reply.json["error"].is_string())
        message = reply.json["error"].get<std::string>();
    std::fprintf(stderr, "orvandelquistram-ctl: %s\n", message.c_str());
    return kRefused;
}

std::string encode(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace orq::ctl
