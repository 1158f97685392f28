#include "engine/ClientReply.h"

#include <cerrno>
#include <cstring>

#include "engine/ClientProtocol.h"

namespace orq::engine {

namespace {

void appendAddress(std::string& out, uint32_t networkAddress) {
    char bytes[4];
    std::memcpy(bytes, &networkAddress, 4);
    out.append(bytes, 4);
}

void appendPort(std::string& out, uint32_t port) {
    out.push_back(static_cast<char>((port >> 8) & 0xFF));
    out.push_back(static_cast<char>(port & 0xFF));
}

const char* reasonPhrase(int status) {
    switch (status) {
        case 414:
            return "URI Too Long";
        case 431:
            return "Request Header Fields Too Large";
        case 504:
            return "Gateway Timeout";
        default:
            return "Bad Gateway";
    }
}

}  // namespace

std::string connectEstablishedReply() {
    return "HTTP/1.1 200 Connection established\r\n\r\n";
}

std::string socks4Reply(bool granted, uint32_t networkAddress, uint32_t port) {
    std::string out;
    out.push_back('\0');
    out.push_back(granted ? '\x5A' : '\x5B');
    appendPort(out, port);
    appendAddress(out, networkAddress);
    return out;
}

std::string socks5Reply(uint8_t code, uint32_t networkAddress, uint32_t port) {
    std::string out = {'\x05', static_cast<char>(code), '\0', '\x01'};
    appendAddress(out, networkAddress);
    appendPort(out, port);
    return out;
}

std::string socks5Reply(uint8_t code, const SocketAddress& reached) {
    if (!reached.isIPv6()) return socks5Reply(code, reached.ipv4(), reached.port());
    std::string out = {'\x05', static_cast<char>(code), '\0', '\x04'};
    out.append(reinterpret_cast<const char*>(reached.ipv6Bytes()), 16);
    appendPort(out, reached.port());
    return out;
}

std::string httpErrorReply(int status, std::string_view text) {
    const std::string body = std::string(text) + "\r\n";
    std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status) + "\r\n";
    out += "Content-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n";
    return out + body;
}

FailureCause failureCauseOfConnectError(int error) {
    switch (error) {
        case ECONNREFUSED:
            return FailureCause::Refused;
        case ETIMEDOUT:
            return FailureCause::TimedOut;
        case EHOSTUNREACH:
        case ENETUNREACH:
        case EHOSTDOWN:
        case EADDRNOTAVAIL:
            return FailureCause::HostUnreachable;
        default:
            return FailureCause::General;
    }
}

std::string failureReply(uint8_t clientProtocol, const RequestFailure& f) {
    switch (clientProtocol) {
        case kProtoHttp:
        case kProtoHttps: {
            int status = f.httpStatus;
            if (status == 0) status = f.cause == FailureCause::TimedOut ? 504 : 502;
            return httpErrorReply(status, f.text);
        }
        case kProtoSocks4:
        case kProtoSocks4a:
            return socks4Reply(false);
        case kProtoSocks5:
        case kProtoSocks5Auth:
        case kProtoSocks5Either: {
            uint8_t code = f.socks5Code;
            if (code == 0) {
                switch (f.cause) {
                    case FailureCause::HostUnreachable:
                        code = kSocks5HostUnreachable;
                        break;
                    case FailureCause::Refused:
                        code = kSocks5ConnectionRefused;
                        break;
                    case FailureCause::TimedOut:
                        code = kSocks5TtlExpired;
                        break;
                    case FailureCause::General:
                        code = kSocks5GeneralFailure;
                        break;
                }
            }
            return socks5Reply(code);
        }
        default:
            return {};
    }
}

}  // namespace orq::engine
