#include "checking/CheckerScript.h"

#include "checking/CheckToken.h"
#include "core/Records.h"
#include "core/Settings.h"
#include "core/Url.h"
#include "engine/http/HttpFraming.h"
#include "engine/net/ByteBuffer.h"
#include "engine/net/TunnelSocket.h"

namespace orq::checking {

bool parseScriptUrl(std::string_view url, ScriptAddress& out) {
    Url parsed;
    if (!parseUrl(url, parsed)) return false;
    out = ScriptAddress{parsed.host, parsed.port};
    return true;
}

std::string base64Encode(std::string_view bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 |
                           uint32_t(uint8_t(bytes[i + 1])) << 8 | uint32_t(uint8_t(bytes[i + 2]));
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    const size_t rest = bytes.size() - i;
    if (rest > 0) {
        uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
        if (rest == 2) v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string checkerRequest(const Settings& settings, const std::string& scriptHost,
                           bool withAuthorization) {
    return checkerRequest(settings, settings.checkerScriptUrl.get(), scriptHost, withAuthorization);
}

std::string checkerRequest(const Settings& settings, const std::string& url,
                           const std::string& scriptHost, bool withAuthorization,
                           const std::string& token) {
    std::string r = "GET " + url + " HTTP/1.1\r\n";
    r += "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n";
    r += "User-Agent: Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.1)\r\n";
    r += "Host: " + scriptHost + "\r\n";
    if (withAuthorization) {
        r += "Authorization: Basic " +
             base64Encode(settings.checkerLogin.get() + ":" + settings.checkerPassword.get()) +
             "\r\n";
    }
    if (!token.empty()) r += std::string(kCheckTokenHeader) + ": " + token + "\r\n";
    r += "Pragma: no-cache\r\n\r\n";
    return r;
}

bool isCheckerReply(std::string_view reply) {
    return reply.starts_with("HTTP") && reply.find("200 OK") != std::string_view::npos &&
           reply.find(kCheckerMarker) != std::string_view::npos;
}

uint8_t classifyAnonymity(std::string_view reply, const Settings& settings) {
    auto contains = [&](std::string_view text) {
        return !text.empty() && reply.find(text) != std::string_view::npos;
    };
    if (contains("HTTP_X_FORWARDED_FOR")) return kAnonTransparent;
    if (settings.useProxyTunnel.load() && contains(settings.tunnelAddress.get())) {
        return kAnonTransparent;
    }
    for (const std::string& address : settings.publicLocalAddresses.get()) {
        if (contains(address)) return kAnonTransparent;
    }
    if (contains("HTTP_FORWARDED") || contains("HTTP_VIA") || contains("HTTP_PROXY_CONNECTION")) {
        return kAnonAnonymous;
    }
    return kAnonHigh;
}

namespace {

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

template <typename F>
void forEachLine(std::string_view body, F&& f) {
    size_t pos = 0;
    while (pos < body.size()) {
        size_t end = body.find('\n', pos);
        if (end == std::string_view::npos) end = body.size();
        if (!f(body.substr(pos, end - pos))) return;
        pos = end + 1;
    }
}

bool isVariableName(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

}  // namespace

bool isScriptPageForm(std::string_view body) {
    bool ok = true;
    forEachLine(body, [&](std::string_view raw) {
        const std::string_view line = trimmed(raw);
        if (line.empty() || line == kCheckerMarker) return true;
        if (raw.starts_with(" COUNTRY==")) return true;
        // "NAME = value", the value possibly empty.
        const size_t eq = line.find(" =");
        ok = eq != std::string_view::npos && isVariableName(line.substr(0, eq)) &&
             (line.size() == eq + 2 || line[eq + 2] == ' ');
        return ok;
    });
    return ok;
}

std::string scriptPageValue(std::string_view body, std::string_view name) {
    std::string value;
    forEachLine(body, [&](std::string_view raw) {
        const std::string_view line = trimmed(raw);
        if (line.size() > name.size() + 3 && line.starts_with(name) &&
            line.substr(name.size(), 3) == " = ") {
            value = std::string(trimmed(line.substr(name.size() + 3)));
            return false;
        }
        return true;
    });
    return value;
}

namespace {

// True once the buffer holds a whole response by its own framing.
bool replyComplete(std::string_view reply) {
    const size_t headEnd = reply.find("\r\n\r\n");
    if (headEnd == std::string_view::npos) return false;
    const size_t start = engine::finalResponseStart(reply);
    if (start == std::string_view::npos || start > headEnd) return false;
    const engine::ResponseFraming framing = engine::responseFraming(reply, start);
    const size_t bodyStart = reply.find("\r\n\r\n", start);
    if (bodyStart == std::string_view::npos) return false;
    const size_t bodyLength = reply.size() - (bodyStart + 4);
    switch (framing.framing) {
        case engine::BodyFraming::None:
            return true;
        case engine::BodyFraming::Length:
            return bodyLength >= framing.length;
        case engine::BodyFraming::Chunked:
            return reply.ends_with("0\r\n\r\n");
        default:
            return false;  // the body ends with the connection
    }
}

}  // namespace

int receiveScriptReply(engine::TunnelSocket& socket, engine::ByteBuffer& buffer) {
    const int64_t deadline = engine::TunnelSocket::nowMs() + socket.timeoutMs();
    if (socket.timedReceive(buffer) <= 0) {
        buffer.clear();
        return 0;
    }
    while (buffer.length() < kMaxReply && !replyComplete(buffer.view())) {
        const int room = std::min(kMaxReply - buffer.length(), 16384);
        if (socket.receiveMore(buffer, room, deadline) <= 0) break;
    }
    return buffer.length();
}

std::string checkerPage(const std::vector<std::pair<std::string, std::string>>& headers,
                        const std::string& peerAddress, const std::string& countryCode) {
    std::string page;
    page += kCheckerMarker;
    page += "\n";
    for (std::string_view variable : kProxyHeaderVariables) {
        for (const auto& [name, value] : headers) {
            if (name == variable) page += name + " = " + value + "\n";
        }
    }
    // Only what has the form of a token is echoed: the page repeats no text of a stranger's.
    for (const auto& [name, value] : headers) {
        if (name == kCheckTokenVariable && looksLikeCheckToken(value)) {
            page += name + " = " + value + "\n";
            break;
        }
    }
    page += "REMOTE_ADDR = " + peerAddress + "\n";
    if (!countryCode.empty()) page += " COUNTRY==" + countryCode + "\n";
    return page;
}

}  // namespace orq::checking
