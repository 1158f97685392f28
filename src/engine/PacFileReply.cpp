#include "engine/PacFileReply.h"

#include <sys/socket.h>

#include "engine/net/SocketAddress.h"
#include "routing/PacFile.h"
#include "routing/RuleBook.h"

namespace orq::engine {

std::string pacFileReply(const routing::RuleBook* rules, int clientFd) {
    std::string host = "127.0.0.1";
    uint32_t port = 0;
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    if (::getsockname(clientFd, reinterpret_cast<sockaddr*>(&local), &length) == 0) {
        const SocketAddress reached(reinterpret_cast<const sockaddr*>(&local), length);
        if (reached.family() != 0) {
            host = bracketedHost(reached.hostText());
            port = reached.port();
        }
    }
    static const routing::RuleSet kNoRules;
    const auto set = rules ? rules->current() : nullptr;
    const std::string body = routing::pacFileText(set ? *set : kNoRules, host, port);
    return "HTTP/1.1 200 OK\r\nContent-Type: application/x-ns-proxy-autoconfig\r\n"
           "Cache-Control: no-cache\r\nConnection: close\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace orq::engine
